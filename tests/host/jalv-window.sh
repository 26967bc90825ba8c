#!/bin/sh
# The built LV2 in jalv.gtk3 (GTK 3, through suil), under the caller's virtual
# X server and a dummy JACK server of its own: the plug-in's window is drawn at
# the desktop's scale times the chosen zoom and shows what `kasmo-echo snapshot`
# draws at that scale,
#   860 x 530    by default,
#   1720 x 1060  with GDK_SCALE=2 (suil gives it a place twice as large again:
#                see the README's host quirks),
#   1290 x 795   with a chosen zoom of 150 %.
# Then, under a window manager (openbox), as a user would: 150 % and then
# 100 % chosen from the window's own menu (a right click on its background)
# leave the plug-in's window at 100 % and the remembered zoom at 1, at a
# desktop scale of 1 and of 2, and the host's window can be made as small as
# that again; a host window made larger leaves the plug-in's window whole,
# with no black beside it.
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
unset GDK_SCALE GDK_DPI_SCALE QT_SCALE_FACTOR

. "$(dirname "$0")/dummy-jack.sh"
start_dummy_jack "$home/jackd.log" || exit 1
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

# The window's menu, where its items are at 100 %: a right click at (20, 95)
# of the design opens it there, and its items (75 % first) follow every
# 22.3 units from 43 units below the click.
settings="$home/.config/Mirrowfen Audio/Window.settings"

# open_menu_and_choose X Y SCALE ITEM: a right click at design point X Y
# of the window at (X0, Y0) drawn at SCALE, then item ITEM (0 is 75 %).
open_menu_and_choose() {
    x=$1 y=$2 s=$3 item=$4
    cx=$(awk -v o="$X0" -v x="$x" -v s="$s" 'BEGIN { printf "%d", o + x * s }')
    cy=$(awk -v o="$Y0" -v y="$y" -v s="$s" 'BEGIN { printf "%d", o + y * s }')
    xdotool mousemove "$cx" "$cy" click 3
    sleep 1
    ix=$(awk -v c="$cx" -v s="$s" 'BEGIN { printf "%d", c + 35 * s }')
    iy=$(awk -v c="$cy" -v s="$s" -v i="$item" 'BEGIN { printf "%d", c + (43 + 22.3 * i) * s }')
    xdotool mousemove "$ix" "$iy" click 1
    sleep 1.5
}

# wait_for WIDTH HEIGHT: sets X0 Y0 to where a window of that size is, or fails.
wait_for() {
    at=""
    tries=0
    while [ -z "$at" ] && [ $tries -lt 40 ]; do
        sleep 0.25
        tries=$((tries + 1))
        at=$(position_of "$1" "$2")
    done
    [ -n "$at" ] || return 1
    X0=$(echo "$at" | cut -d+ -f2)
    Y0=$(echo "$at" | cut -d+ -f3)
}

# zoom_holds NAME DESKTOP-SCALE [VARIABLE=VALUE...]
zoom_holds() {
    name=$1 desktop=$2
    shift 2
    rm -f "$settings"
    env "$@" jalv.gtk3 "$uri" > "$home/jalv-$name.log" 2>&1 &
    jalv=$!
    w=$((860 * desktop)) h=$((530 * desktop))
    problem=""

    if ! wait_for $w $h; then
        problem="no window of $w x $h"
    else
        # Until it has painted, the window takes no clicks.
        sleep 1.5
        wait_for $w $h
        open_menu_and_choose 20 95 "$desktop" 3
        w15=$((1290 * desktop)) h15=$((795 * desktop))
        if ! wait_for $w15 $h15; then
            problem="150 % did not give a window of $w15 x $h15"
        else
            open_menu_and_choose 20 95 "$(awk -v d="$desktop" 'BEGIN { print 1.5 * d }')" 1
            if ! wait_for $w $h; then
                problem="back at 100 % the plug-in's window is not $w x $h; the large windows are $(xwininfo -root -tree | grep -Eo '[0-9]{3,}x[0-9]{3,}\+' | sort -u | tr -d '+' | tr '\n' ' ')"
            elif ! grep -q 'name="zoom" val="1"' "$settings"; then
                problem="the remembered zoom is not 1: $(grep zoom "$settings")"
            fi
        fi
    fi

    # The host's window made larger: the plug-in's window stays whole, and
    # nothing beside it in the host's place is black.
    if [ -z "$problem" ]; then
        top=$(xdotool search --pid "$jalv" --name "Kasmo Echo" | head -1)
        xdotool windowsize "$top" $((w + 440)) $((h + 270))
        sleep 1.5
        if ! wait_for $w $h; then
            problem="a larger host window changed the plug-in's window"
        else
            left=$((X0 > 50 ? X0 - 50 : 0)) upper=$((Y0 > 50 ? Y0 - 50 : 0))
            import -window root -crop "$((w + 100))x$((h + 100))+$left+$upper" +repage "$home/margin.png"
            black=$(convert "$home/margin.png" -fill white +opaque black -fill black -opaque black -format '%[fx:round(w*h*(1-mean))]' info:)
            [ "$black" -eq 0 ] 2>/dev/null || problem="$black black pixels around the plug-in's window"
        fi
    fi

    if [ -z "$problem" ]; then
        echo "ok   $name: 150 % then 100 % from the menu leave the window at $w x $h and the zoom at 1"
    else
        echo "FAIL $name: $problem"
        cat "$home/jalv-$name.log"
        failures=$((failures + 1))
    fi

    kill "$jalv" 2>/dev/null
    wait "$jalv" 2>/dev/null
    sleep 0.5
}

if command -v openbox > /dev/null && command -v xdotool > /dev/null; then
    openbox > "$home/openbox.log" 2>&1 &
    wm=$!
    sleep 1
    zoom_holds menu-zoom-at-1 1
    zoom_holds menu-zoom-at-2 2 GDK_SCALE=2
    kill "$wm" 2>/dev/null
else
    echo "FAIL openbox and xdotool are needed (tools/install-deps.sh installs them)"
    failures=$((failures + 1))
fi

exit $failures
