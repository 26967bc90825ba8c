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
    echo "Installed the $kind plug-in: $folder/Kasmo Echo${format#*:}"

    # The LV2 presets travel inside the bundle; VST3 hosts look for preset
    # files in a folder of their own, where they also save the user's: the
    # factory files are copied over, the user's own are left alone.
    if [ "$kind" = VST3 ]; then
        presets="$folder/presets/Mirrowfen Audio/Kasmo Echo"
        mkdir -p "$presets"
        cp "$artefacts/VST3/presets/Mirrowfen Audio/Kasmo Echo/"*.vstpreset "$presets/"
        echo "Installed the VST3 factory presets: $presets"
    fi
    [ "$user" = "$(id -un)" ] || chown -R "$user" "$folder"
done
echo "Standalone application: $(pwd)/$artefacts/Standalone/Kasmo Echo"
echo "Command line: $(pwd)/build/tools/kasmo-echo (try --help)"

# The echo at once, without a host: a short phrase through five settings.
demo=$(pwd)/build/demo
echo "Rendering the demo into $demo:"
build/tools/kasmo-echo demo "$demo"
echo "Listen to the .wav files in $demo (e.g. aplay \"$demo/2-ping-pong.wav\") and open the .png pictures beside them."
