#!/bin/sh
# Builds every plug-in format and the kasmo-echo command line in Release,
# installs the VST3 and LV2 bundles where Linux hosts look for them (~/.vst3
# and ~/.lv2), and renders the demo into build/demo to listen to and look at.
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target KasmoEcho_All kasmo-echo

# Under sudo, install for the user who asked, not for root.
user=${SUDO_USER:-$(id -un)}
home=$(getent passwd "$user" | cut -d: -f6)
artefacts=build/KasmoEcho_artefacts/Release

for format in VST3:.vst3 LV2:.lv2; do
    kind=${format%%:*}
    folder=$home/${format#*:}
    mkdir -p "$folder"
    rm -rf "$folder/Kasmo Echo${format#*:}"
    cp -R "$artefacts/$kind/Kasmo Echo${format#*:}" "$folder/"
    [ "$user" = "$(id -un)" ] || chown -R "$user" "$folder"
    echo "Installed the $kind plug-in: $folder/Kasmo Echo${format#*:}"
done
echo "Standalone application: $(pwd)/$artefacts/Standalone/Kasmo Echo"
echo "Command line: $(pwd)/build/tools/kasmo-echo (try --help)"

# The echo at once, without a host: a short phrase through five settings.
demo=$(pwd)/build/demo
echo "Rendering the demo into $demo:"
build/tools/kasmo-echo demo "$demo"
echo "Listen to the .wav files in $demo (e.g. aplay \"$demo/2-ping-pong.wav\") and open the .png pictures beside them."
