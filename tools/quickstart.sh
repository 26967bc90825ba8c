#!/bin/sh
# Builds every plug-in format in Release and installs the VST3 and LV2 bundles
# where Linux hosts look for them (~/.vst3 and ~/.lv2).
set -eu
cd "$(dirname "$0")/.."

sh tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2 --target KasmoEcho_All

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
