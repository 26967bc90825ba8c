#!/bin/sh
# The built LV2 in jalv.gtk3 (GTK 3, through suil), under the caller's virtual
# X server and a dummy JACK server of its own: the plug-in's window is drawn at
# the desktop's scale times the chosen zoom and shows what `kasmo-echo snapshot`
# draws at that scale,
#   860 x 530    by default,
#   1720 x 1060  with GDK_SCALE=2 (suil gives it a place twice as large again:
#                see the README's host quirks),
#   1290 x 795   with a chosen zoom of 150 %.
# Usage: jalv-window.sh LV2-FOLDER KASMO-ECHO PICTURE-FOLDER
set -u
lv2=$1
kasmo_echo=$2
pictures=$3
uri=https://mirrowfen.audio/plugins/kasmo-echo

home=$(mktemp -d)
jack=""
trap '[ -n "$jack" ] && kill "$jack" 2>/dev/null; rm -rf "$home"' EXIT

# A private home: no user settings touched, and the window's update check
# reads a manifest that is not there (no network).
export HOME="$home" XDG_CONFIG_HOME="$home/.config" LV2_PATH="$lv2" ZAVRIN_UPDATE_URL="file://$home/versions.json"
export JACK_DEFAULT_SERVER="kasmo-window-$$" JACK_NO_AUDIO_RESERVATION=1
unset GDK_SCALE GDK_DPI_SCALE QT_SCALE_FACTOR

jackd --no-realtime -d dummy -r 48000 -p 512 > "$home/jackd.log" 2>&1 &
jack=$!
failures=0

# The absolute position "+X+Y" of a window of exactly WIDTHxHEIGHT, if there
# is one: the innermost, since jalv's own window may pass through that size
# while it adds its menu bar.
position_of() {
    xwininfo -root -tree 2>/dev/null | awk -v size="$1x$2+" 'index($0, size) { at = $NF } END { print at }'
}

# check NAME WIDTH HEIGHT SCALE [VARIABLE=VALUE...]
check() {
    name=$1 width=$2 height=$3 scale=$4
    shift 4

    env "$@" jalv.gtk3 "$uri" > "$home/jalv-$name.log" 2>&1 &
    jalv=$!

    at=""
    tries=0
    while [ -z "$at" ] && [ $tries -lt 60 ]; do
        sleep 0.25
        tries=$((tries + 1))
        at=$(position_of "$width" "$height")
    done

    if [ -z "$at" ]; then
        echo "FAIL $name: no window of $width x $height; the windows are:"
        xwininfo -root -tree | grep -E '[0-9]+x[0-9]+\+' | head -20
        cat "$home/jalv-$name.log"
        failures=$((failures + 1))
        kill "$jalv" 2>/dev/null
        wait "$jalv" 2>/dev/null
        return
    fi

    # Let the plug-in paint, then take what the screen shows in its place,
    # where it is once the host has laid out its window.
    sleep 1.5
    at=$(position_of "$width" "$height")
    shot="$pictures/jalv-window-$name.png"
    import -window root -crop "${width}x${height}$at" +repage "$shot"
    "$kasmo_echo" snapshot "$home/snapshot.png" --scale "$scale" > /dev/null

    # Pixels that differ by more than a few steps: anti-aliasing may, text and controls may not.
    differing=$(compare -metric AE -fuzz 10% "$shot" "$home/snapshot.png" null: 2>&1)
    allowed=$((width * height / 200))

    if [ "${differing%.*}" -le "$allowed" ] 2>/dev/null; then
        echo "ok   $name: the window is $width x $height at $at and matches the snapshot at $scale ($differing pixels differ)"
    else
        echo "FAIL $name: the window at $at differs from the snapshot at $scale in $differing pixels (at most $allowed); see $shot"
        failures=$((failures + 1))
    fi

    kill "$jalv" 2>/dev/null
    wait "$jalv" 2>/dev/null
    sleep 0.5
}

check at-100 860 530 1
check gdk-scale-2 1720 1060 2 GDK_SCALE=2

mkdir -p "$home/.config/Mirrowfen Audio"
cat > "$home/.config/Mirrowfen Audio/Window.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="zoom" val="1.5"/>
</PROPERTIES>
SETTINGS
check zoom-150 1290 795 1.5

exit $failures
