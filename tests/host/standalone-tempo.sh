#!/bin/sh
# The built Standalone's tempo for Sync, under the caller's virtual X server,
# a window manager (openbox) and a dummy JACK server of its own, with Sync on
# at 1/4 (the factory preset "Quarter Note", as the state the Standalone
# restores at its start):
#   - with JACK transport at 90 BPM (jack_transport as the timebase master),
#     the window shows the read-out it shows with a typed 90 BPM (1/4 at
#     666.7 ms), and not the one of 120 BPM, the tempo with neither;
#   - as a user would: 90 typed into Options > Tempo is kept in the settings
#     file when the Standalone is closed, and the next start follows it;
#     Options > Reset to default state leaves it running; the tempo dialog
#     is drawn at the desktop's scale (GDK_SCALE=2 doubles it), as the
#     framework's own windows are.
# Usage: standalone-tempo.sh STANDALONE KASMO-ECHO
set -u
app=$1
kasmo_echo=$2

home=$(mktemp -d)
jack="" wm=""
trap '[ -n "$wm" ] && kill "$wm" 2>/dev/null; [ -n "$jack" ] && kill "$jack" 2>/dev/null && wait "$jack"; rm -rf "$home"' EXIT

# A private home: no user settings touched, and the window's update check
# reads a manifest that is not there (no network).
export HOME="$home" XDG_CONFIG_HOME="$home/.config" ZAVRIN_UPDATE_URL="file://$home/versions.json"
unset GDK_SCALE QT_SCALE_FACTOR

if ! command -v openbox > /dev/null || ! command -v xdotool > /dev/null; then
    echo "FAIL openbox and xdotool are needed (tools/install-deps.sh installs them)"
    exit 1
fi

. "$(dirname "$0")/dummy-jack.sh"
start_dummy_jack "$home/jackd.log" || exit 1
openbox > "$home/openbox.log" 2>&1 &
wm=$!
sleep 1
failures=0

# The state "Quarter Note" leaves behind, from a render of a short silence.
le16() { printf "\\$(printf %03o $(($1 & 255)))\\$(printf %03o $((($1 >> 8) & 255)))"; }
le32() { le16 $(($1 & 65535)); le16 $((($1 >> 16) & 65535)); }
frames=480
{ printf RIFF; le32 $((36 + 2 * frames)); printf 'WAVEfmt '; le32 16; le16 1; le16 1; le32 48000; le32 96000; le16 2; le16 16
  printf data; le32 $((2 * frames)); head -c $((2 * frames)) /dev/zero; } > "$home/silence.wav"
"$kasmo_echo" render "$home/silence.wav" "$home/rendered.wav" --preset "quarter note" --save-state "$home/quarter.state" --tail 0.1 --quiet \
    || { echo "FAIL kasmo-echo could not make the state"; exit 1; }

# The framework keeps it in its settings file in its own base64: the byte
# count, a point, then six bits a character, lowest bits first.
state=$(od -An -v -tu1 "$home/quarter.state" | awk -v table='.ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+' '
    { for (i = 1; i <= NF; ++i) bytes[n++] = $i }
    END {
        text = n "."
        for (c = 0; c < int ((8 * n + 5) / 6); ++c) {
            value = 0
            for (k = 0; k < 6; ++k) {
                bit = 6 * c + k
                if (int (bit / 8) < n && int (bytes[int (bit / 8)] / 2 ^ (bit % 8)) % 2 == 1)
                    value += 2 ^ k
            }
            text = text substr (table, value + 1, 1)
        }
        print text
    }')
settings="$home/.config/Kasmo Echo.settings"

# write_settings [TEMPO]: the Standalone's settings file with that state, and a kept tempo if given.
write_settings() {
    mkdir -p "$home/.config"
    {
        echo '<?xml version="1.0" encoding="UTF-8"?>'
        echo '<PROPERTIES>'
        echo "  <VALUE name=\"filterState\" val=\"$state\"/>"
        [ $# -gt 0 ] && echo "  <VALUE name=\"tempoBpm\" val=\"$1\"/>"
        echo '</PROPERTIES>'
    } > "$settings"
}

# geometry_of TITLE: the size and place of the window of that title, "WxH+X+Y".
geometry_of() {
    xwininfo -root -tree 2>/dev/null | awk -v title="\"$1\": (" 'index($0, title) { split($(NF-1), s, "+"); print s[1] $NF; exit }'
}

# start NAME [GDK_SCALE=N]: the Standalone, once its window is there and
# painted; its place in $geometry, $x and $y, the scale in $scale.
start() {
    name=$1
    shift
    scale=1
    [ $# -gt 0 ] && scale=${1#GDK_SCALE=}
    env "$@" "$app" > "$home/$name.log" 2>&1 &
    pid=$!
    geometry=""
    tries=0
    while [ -z "$geometry" ] && [ $tries -lt 40 ]; do
        sleep 0.25
        tries=$((tries + 1))
        geometry=$(geometry_of "Kasmo Echo")
    done
    # Painted, and with no pointer over it.
    xdotool mousemove 0 0
    sleep 2
    geometry=$(geometry_of "Kasmo Echo")
    x=$(echo "$geometry" | cut -d+ -f2) y=$(echo "$geometry" | cut -d+ -f3)
    if [ -z "$geometry" ]; then
        echo "FAIL $name: no window; the Standalone said:"
        cat "$home/$name.log"
        failures=$((failures + 1))
    fi
}

# click X Y: a click at a point of the window, in its units.
click() {
    xdotool mousemove $((x + $1 * scale)) $((y + $2 * scale)) click 1
    sleep 1
}

# The Options button at the left of the title bar; its menu opens at the
# click, its items (0 the first) 23 units apart from 11 units below it, and
# 8 more after each separator: the tempo is item 1, Reset to default state 4.
options() {
    click 38 15
    click 98 $((15 + 11 + 23 * $1 + ($1 > 1 ? 8 : 0) + ($1 > 3 ? 8 : 0)))
}

# stop: closed as a user closes it, with the button at the right of the title
# bar (JACK's client leaves then, and the settings are saved); killed if it
# does not end.
stop() {
    if [ -n "$geometry" ]; then
        click $((${geometry%%x*} / scale - 20)) 15
    fi
    tries=0
    while kill -0 "$pid" 2> /dev/null && [ $tries -lt 20 ]; do
        sleep 0.25
        tries=$((tries + 1))
    done
    kill "$pid" 2> /dev/null && echo "FAIL $name: the Standalone did not end when closed"
    wait "$pid" 2> /dev/null
}

# picture NAME: what the Standalone's window shows, in $home/NAME.png.
picture() {
    start "$1"
    [ -n "$geometry" ] && import -window root -crop "$geometry" +repage "$home/$1.png"
    stop
}

# differing A B: how many pixels of two pictures differ.
differing() {
    compare -metric AE "$home/$1.png" "$home/$2.png" null: 2>&1 | cut -d' ' -f1
}

write_settings 90
picture typed-90

write_settings
picture default-120

write_settings
(printf 'master\ntempo 90\nplay\n'; sleep 8; printf 'quit\n') | jack_transport > "$home/transport.log" 2>&1 &
transport=$!
sleep 1
picture transport-90
wait "$transport"

if [ -f "$home/typed-90.png" ] && [ -f "$home/transport-90.png" ] && [ -f "$home/default-120.png" ]; then
    same=$(differing typed-90 transport-90)
    other=$(differing typed-90 default-120)
    if [ "$same" = 0 ] && [ "${other%.*}" -gt 0 ] 2> /dev/null; then
        echo "ok   JACK transport at 90 BPM shows what a typed 90 BPM shows, and $other pixels differ from 120 BPM"
    else
        echo "FAIL JACK transport at 90 BPM and a typed 90 BPM differ in $same pixels (0 expected), 120 BPM from 90 in $other (some expected)"
        failures=$((failures + 1))
    fi
fi

# tempo_dialog: Options > Tempo; the dialog's size in $dialog.
tempo_dialog() {
    options 1
    dialog=""
    tries=0
    while [ -z "$dialog" ] && [ $tries -lt 20 ]; do
        sleep 0.25
        tries=$((tries + 1))
        dialog=$(geometry_of Tempo | cut -d+ -f1)
    done
}

# Typed, then the dialog closed with Escape and the Standalone with its button.
write_settings
start typed-in-the-window
tempo_dialog
xdotool type --delay 50 90
xdotool key Return Escape
sleep 0.5
stop
if grep -q '<VALUE name="tempoBpm" val="90"/>' "$settings"; then
    echo "ok   90 typed into Options > Tempo (a dialog of $dialog) is kept in the settings file"
else
    echo "FAIL 90 typed into Options > Tempo (a dialog of ${dialog:-no size}) is not in the settings file:"
    cat "$settings"
    failures=$((failures + 1))
fi
at1=$dialog

# The next start, with the file as the Standalone left it; then a reset.
start after-typing
if [ -n "$geometry" ]; then
    import -window root -crop "$geometry" +repage "$home/after-typing.png"
    if [ "$(differing typed-90 after-typing)" = 0 ]; then
        echo "ok   the next start follows the tempo typed before"
    else
        echo "FAIL the next start does not show what a kept 90 BPM shows"
        failures=$((failures + 1))
    fi

    # The default state has Sync off: the window changes.
    options 4
    xdotool mousemove 0 0
    sleep 0.5
    import -window root -crop "$geometry" +repage "$home/after-reset.png"
    if kill -0 "$pid" 2> /dev/null && [ "$(differing after-typing after-reset)" != 0 ]; then
        echo "ok   Reset to default state leaves the Standalone running"
    else
        echo "FAIL Reset to default state ended the Standalone, or never came:"
        cat "$home/after-typing.log"
        failures=$((failures + 1))
    fi
fi
stop

write_settings
start dialog-at-2 GDK_SCALE=2
tempo_dialog
xdotool key Escape
sleep 0.5
stop
w1=${at1%x*} h1=${at1#*x} w2=${dialog%x*} h2=${dialog#*x}
if [ -n "$at1" ] && [ -n "$dialog" ] && [ $((w2 - 2 * w1)) -ge -2 ] && [ $((w2 - 2 * w1)) -le 2 ] \
    && [ $((h2 - 2 * h1)) -ge -2 ] && [ $((h2 - 2 * h1)) -le 2 ]; then
    echo "ok   with GDK_SCALE=2 the tempo dialog is $dialog, twice $at1"
else
    echo "FAIL with GDK_SCALE=2 the tempo dialog is ${dialog:-not there}, not twice ${at1:-its size at 1}"
    failures=$((failures + 1))
fi

exit $failures
