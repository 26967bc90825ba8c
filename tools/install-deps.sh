#!/bin/sh
# Installs the Debian 12 packages that building and testing Kasmo Echo needs,
# only when one of them is missing. Runs apt-get as root, or through sudo.
set -eu

# ardour: the host test that runs the built plug-ins in headless Ardour (tests/host/ardour-*).
# jalv, jackd2, imagemagick, x11-utils, openbox, xdotool: the window in jalv.gtk3 (tests/host/jalv-window.sh).
# x11-xserver-utils (xrdb), xsettingsd: the desktop scale read from a real X server.
packages="cmake g++ make pkg-config juce-modules-source libcurl4-openssl-dev \
libgtest-dev libbenchmark-dev lv2-dev sordi lilv-utils xvfb xauth libjack-jackd2-dev \
libcli11-dev libsndfile1-dev clang libclang-rt-14-dev clang-format git \
help2man dpkg-dev file lintian desktop-file-utils man-db ardour \
libxcb1-dev libxtst-dev x11-utils x11-xserver-utils xsettingsd imagemagick jalv jackd2 openbox xdotool"

missing=""
for p in $packages; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done

[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=""
elif command -v sudo > /dev/null; then
    as_root="sudo"
else
    echo "These packages are missing and installing them needs root:$missing" >&2
    exit 1
fi

echo "Installing:$missing"
$as_root apt-get update -qq
DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing > /dev/null
