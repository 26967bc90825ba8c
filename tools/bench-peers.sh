#!/bin/sh
# Kasmo Echo against two echoes a Linux user might pick instead, in one
# interleaved run at 48 kHz stereo, blocks of 1, 16, 64 and 512: Calf Vintage Delay and mda DubDelay
# (Debian's calf-plugins and mda-lv2, timed by lilv's lv2bench), beside
# Kasmo's whole plug-in (processBlock with the parameters and the bypass
# fader, KasmoBench's plugin:1) and its engine alone (plugin:0).
#
# Usage: sh tools/bench-peers.sh [-r ROUNDS] [-B BUILD] [OTHER_KASMOBENCH ...]
#   -r ROUNDS          rounds of the whole table (default 2)
#   -B BUILD           the build folder whose KasmoBench is Kasmo (default
#                      build, configured as the quick start does if it is not)
#   OTHER_KASMOBENCH   further KasmoBench programs (another build, say the one
#                      before a change) timed in the same rounds as build/'s
#
# Every case of a round runs before the next round starts, so a machine whose
# speed drifts moves all of them alike. Every figure is wall-clock time, as
# lv2bench measures: audio seconds processed per second, "times real time".
# lv2bench feeds silence with the plug-ins' default controls; KasmoBench
# feeds noise with Kasmo's defaults. A benchmark, never part of the tests.
set -eu
cd "$(dirname "$0")/.."

rounds=2
build=build
while getopts r:B: option; do
    case $option in
        r) rounds=$OPTARG ;;
        B) build=$OPTARG ;;
        *) echo "Usage: sh tools/bench-peers.sh [-r ROUNDS] [-B BUILD] [OTHER_KASMOBENCH ...]" >&2; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

calf=http://calf.sourceforge.net/plugins/VintageDelay
mda=http://drobilla.net/plugins/mda/DubDelay
blocks="1 16 64 512"

# The peers and the program that times them, from Debian.
missing=""
for p in calf-plugins mda-lv2 lilv-utils; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
    echo "Installing:$missing"
    $as_root apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $as_root apt-get install -y -qq --no-install-recommends $missing > /dev/null
fi

# Kasmo's benchmarks, built in build/ (configured as the quick start does).
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j"$(nproc)" --target KasmoBench > /dev/null
set -- "$build/bench/KasmoBench" "$@"
for program in "$@"; do
    [ -x "$program" ] || { echo "Not a program: $program" >&2; exit 2; }
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# One KasmoBench case: times real time from the wall-clock time per block.
kasmo() { # program block plugin
    "$1" --benchmark_filter="^engineBlock/rate:48000/channels:2/block:$2/heavy:0/plugin:$3\$" \
        --benchmark_min_time=1 --benchmark_format=csv 2> /dev/null |
        awk -F, -v block="$2" '/^"engineBlock/ {
            unit = $5; gsub(/"/, "", unit)
            scale = unit == "ns" ? 1e-9 : unit == "us" ? 1e-6 : 1e-3
            printf "%.1f\n", block / 48000 / ($3 * scale) }'
}

# One peer through lv2bench, over about as much audio as takes it a second or so.
peer() { # uri block frames
    lv2bench -b "$2" -n "$3" "$1" 2> /dev/null | awk -v frames="$3" '{ printf "%.1f\n", frames / 48000 / $1 }'
}

for round in $(seq "$rounds"); do
    for block in $blocks; do
        n=0
        for program in "$@"; do
            n=$((n + 1))
            echo "$round kasmo$n-plugin $block $(kasmo "$program" "$block" 1)" >> "$results"
            echo "$round kasmo$n-engine $block $(kasmo "$program" "$block" 0)" >> "$results"
        done
        echo "$round calf $block $(peer $calf "$block" $((1 << 25)))" >> "$results"
        echo "$round mda $block $(peer $mda "$block" $((1 << 27)))" >> "$results"
    done
    echo "round $round of $rounds done" >&2
done

# The table: each case's range over the rounds, and Kasmo's ratio to each
# peer, taken round by round (a ratio compares figures of the same round).
echo "Processor: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "48 kHz stereo, times real time (wall clock), lowest to highest of $rounds rounds"
n=0
for program in "$@"; do
    n=$((n + 1))
    echo "kasmo$n: $program"
done
awk -v programs="$#" -v blockList="$blocks" '
    function keep(key, v) {
        if (!(key in low) || v < low[key]) low[key] = v
        if (!(key in high) || v > high[key]) high[key] = v
    }
    { value[$1, $2, $3] = $4 + 0; keep($2 " " $3, $4 + 0); rounds[$1] = 1 }
    END {
        # Ratios round by round, once every value is known.
        for (r in rounds)
            for (key in value) {
                split(key, part, SUBSEP)
                if (part[1] != r || part[2] !~ /^kasmo/) continue
                for (peer = 1; peer <= 2; ++peer) {
                    name = peer == 1 ? "calf" : "mda"
                    if ((r, name, part[3]) in value)
                        keep("ratio " part[2] " " name " " part[3], value[key] / value[r, name, part[3]])
                }
            }
        n = split(blockList, blocks, " ")
        printf "%-15s %6s %14s %12s %12s\n", "", "block", "x real time", "/ Calf VD", "/ mda Dub"
        for (p = 1; p <= programs; ++p)
            for (kind = 1; kind <= 2; ++kind) {
                name = "kasmo" p (kind == 1 ? "-plugin" : "-engine")
                for (b = 1; b <= n; ++b) {
                    k = name " " blocks[b]
                    printf "%-15s %6s %14s %12s %12s\n", name, blocks[b], sprintf("%.0f-%.0fx", low[k], high[k]),
                        sprintf("%.2f-%.2f", low["ratio " name " calf " blocks[b]], high["ratio " name " calf " blocks[b]]),
                        sprintf("%.2f-%.2f", low["ratio " name " mda " blocks[b]], high["ratio " name " mda " blocks[b]])
                }
            }
        for (peer = 1; peer <= 2; ++peer)
            for (b = 1; b <= n; ++b) {
                k = (peer == 1 ? "calf" : "mda") " " blocks[b]
                printf "%-15s %6s %14s\n", peer == 1 ? "Calf VD" : "mda Dub", blocks[b], sprintf("%.0f-%.0fx", low[k], high[k])
            }
    }' "$results"
