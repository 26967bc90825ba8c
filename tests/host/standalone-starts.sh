#!/bin/sh
# Starts the built Standalone application under a virtual X server and checks
# that it keeps running: with no JACK server (and no sound card) it must fall
# back to ALSA or to no device at all rather than fail. With a JACK server
# given by the caller (JACK_DEFAULT_SERVER), the same holds. Then:
#   - a settings file that the framework's reader would never finish (a
#     processing instruction followed by text) is set aside, and the
#     application starts all the same;
#   - with GDK_SCALE=2 the whole window, the framework's title bar, Options
#     and banner included, is twice the size it is at 1.
set -u
app=$1
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failures=0

# A private home: no saved device settings, no user folders touched, and the
# window's update check reads a manifest that is not there (no network).
export HOME="$home" XDG_CONFIG_HOME="$home/.config" ZAVRIN_UPDATE_URL="file://$home/versions.json"
unset GDK_SCALE QT_SCALE_FACTOR

# run NAME [VARIABLE=VALUE...]: six seconds of the application; its window's size in $size.
run() {
    name=$1
    shift
    env "$@" "$app" > "$home/$name.log" 2>&1 &
    pid=$!
    size=""
    for _ in 1 2 3 4 5 6 7 8 9 10 11 12; do
        sleep 0.5
        size=$(xwininfo -root -tree 2>/dev/null | awk '/"Kasmo Echo": \("Kasmo Echo"/ { split($(NF-1), s, "+"); print s[1]; exit }')
    done
    if kill -0 "$pid" 2>/dev/null; then
        kill "$pid"
        wait "$pid" 2>/dev/null
        echo "ok   $name: running after six seconds, window $size"
    else
        wait "$pid"
        echo "FAIL $name: the Standalone ended on its own with status $?"
        cat "$home/$name.log"
        failures=$((failures + 1))
    fi
}

run plain
plain=$size

mkdir -p "$home/.config"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="x"><x><?p?>y</x></VALUE></PROPERTIES>\n' > "$home/.config/Kasmo Echo.settings"
run unreadable-settings
if [ -e "$home/.config/Kasmo Echo.settings.unreadable" ] && grep -q 'moved to' "$home/unreadable-settings.log"; then
    echo "ok   the unreadable settings file was set aside and said so"
else
    echo "FAIL the unreadable settings file was not set aside"
    cat "$home/unreadable-settings.log"
    failures=$((failures + 1))
fi

run gdk-scale-2 GDK_SCALE=2
scaled=$size
w1=${plain%x*} h1=${plain#*x} w2=${scaled%x*} h2=${scaled#*x}
if [ -n "$plain" ] && [ -n "$scaled" ] && [ $((w2 - 2 * w1)) -ge -2 ] && [ $((w2 - 2 * w1)) -le 2 ] \
    && [ $((h2 - 2 * h1)) -ge -2 ] && [ $((h2 - 2 * h1)) -le 2 ]; then
    echo "ok   with GDK_SCALE=2 the window is $scaled, twice $plain"
else
    echo "FAIL with GDK_SCALE=2 the window is $scaled, not twice $plain"
    failures=$((failures + 1))
fi

exit $failures
