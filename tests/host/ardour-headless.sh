#!/bin/sh
# Runs a Lua script in headless Ardour 7 (ardour7-lua, dummy audio backend)
# with the built plug-ins installed in a private home, as the quick start
# installs them for a user: the VST3 in ~/.vst3 with its factory presets
# beside it, scanned first (headless Ardour does not scan VST3 plug-ins by
# itself), and the LV2 bundle on LV2_PATH.
#
#   ardour-headless.sh ARTEFACTS SCRIPT [ARGUMENTS...]
#
# ARTEFACTS is the folder holding VST3/ and LV2/ (build/KasmoEcho_artefacts/Release).
# The script gets a folder for its session as arg[1], then the ARGUMENTS.
# Ardour is killed after ARDOUR_TIMEOUT seconds (60 unless set); the status
# is then 124, as timeout gives it.
set -u
# Absolute: lilv takes LV2_PATH as URIs.
artefacts=$(cd "$1" && pwd) || exit 1
script=$2
shift 2

scanner=/usr/lib/ardour7/ardour-vst3-scanner
if ! command -v ardour7-lua > /dev/null || [ ! -x "$scanner" ]; then
    echo "Ardour 7 is not installed (Debian's package ardour)"
    exit 1
fi

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

presets="$home/.vst3/presets/Mirrowfen Audio"
mkdir -p "$presets"
cp -R "$artefacts/VST3/Kasmo Echo.vst3" "$home/.vst3/"
# Ardour takes the scanner's findings only from a cache file newer than the
# plug-in, in whole seconds: a bundle linked or copied within the second of
# the scan would count as changed since, and Ardour would list no plug-in.
find "$home/.vst3/Kasmo Echo.vst3" -exec touch -d "1 minute ago" {} +
# Copies: a preset that Ardour saves lands here, never in the build.
cp -R "$artefacts/VST3/presets/Mirrowfen Audio/Kasmo Echo" "$presets/"

export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share"
export LV2_PATH="$artefacts/LV2"

if ! LD_LIBRARY_PATH=/usr/lib/ardour7 timeout --kill-after=5 60 "$scanner" "$home/.vst3/Kasmo Echo.vst3" > "$home/scan.log" 2>&1; then
    cat "$home/scan.log"
    echo "Ardour's VST3 scanner failed"
    exit 1
fi

timeout --kill-after=5 "${ARDOUR_TIMEOUT:-60}" ardour7-lua "$script" "$home/session" "$@"
