#!/bin/sh
# Starts the built Standalone application under a virtual X server and checks
# that it keeps running: with no JACK server (and no sound card) it must fall
# back to ALSA or to no device at all rather than fail. With a JACK server
# given by the caller (JACK_DEFAULT_SERVER), the same holds.
set -u
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

# A private home: no saved device settings, no user folders touched, and the
# window's update check reads a manifest that is not there (no network).
HOME=$home XDG_CONFIG_HOME=$home/.config ZAVRIN_UPDATE_URL="file://$home/versions.json" \
    timeout --signal=TERM --kill-after=5 6 "$app" > "$home/log" 2>&1
status=$?
cat "$home/log"

# 124: still running when the time was up, which is what a working application does.
if [ "$status" -ne 124 ]; then
    echo "the Standalone ended on its own with status $status"
    exit 1
fi
