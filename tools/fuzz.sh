#!/bin/sh
# Runs each fuzzer for longer than the test suite does:
#   sh tools/fuzz.sh [SECONDS]     (600 seconds each unless given)
# Builds build-asan when needed. Each fuzzer's corpus grows in
# build-asan/fuzz/<fuzzer>-run/corpus, next to anything it finds
# (crash-*, leak-*, timeout-*); the seeds in fuzz/seeds stay as they are.
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-600}

sh tools/install-deps.sh
. tools/sanitizer-builds.sh
build_asan

status=0
# fuzz/fuzzers.txt: NAME SEEDS MAXLEN a line, # for comments.
fuzzers=$(awk '/^[A-Za-z]/ { print $1 ":" $2 ":" $3 }' fuzz/fuzzers.txt)
for fuzzer in $fuzzers; do
    name=${fuzzer%%:*}
    rest=${fuzzer#*:}
    seeds=${rest%%:*}
    maxlen=${rest#*:}
    work=build-asan/fuzz/$name-run
    echo "== $name, $seconds s"
    if sh fuzz/run-fuzzer.sh "build-asan/fuzz/$name" "fuzz/seeds/$seeds" "$work" \
           -max_total_time="$seconds" -max_len="$maxlen" > "$work.log" 2>&1; then
        grep -E 'DONE|^Done|stat::' "$work.log" || true
    else
        status=1
        tail -40 "$work.log"
        echo "$name found something: see $work.log and $work/" >&2
    fi
done
exit $status
