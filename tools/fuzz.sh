#!/bin/sh
# Runs each fuzzer for longer than the test suite does, two at a time:
#   sh tools/fuzz.sh [SECONDS [JOBS]]   (600 seconds each and 2 at once unless given)
# Builds build-asan when needed. Each fuzzer's corpus grows in
# build-asan/fuzz/<fuzzer>-run/corpus, next to anything it finds
# (crash-*, leak-*, timeout-*) and its log, <fuzzer>-run.log; the seeds in
# fuzz/seeds stay as they are.
set -eu
cd "$(dirname "$0")/.."

seconds=${1:-600}
jobs=${2:-2}

sh tools/install-deps.sh
. tools/sanitizer-builds.sh
build_asan

# One line per fuzzer (name, seeds, longest input): each runs on its own,
# prints how it ended, and leaves its status in <fuzzer>-run.status.
export FUZZ_SECONDS="$seconds"
rm -f build-asan/fuzz/*-run.status
grep -E '^[A-Za-z]' fuzz/fuzzers.txt | xargs -P "$jobs" -L 1 sh -c '
    name=$1 seeds=$2 maxlen=$3 seconds=$FUZZ_SECONDS
    work=build-asan/fuzz/$name-run
    mkdir -p "$work"
    if sh fuzz/run-fuzzer.sh "build-asan/fuzz/$name" "fuzz/seeds/$seeds" "$work" \
           -max_total_time="$seconds" -max_len="$maxlen" > "$work.log" 2>&1; then
        echo "== $name: clean after $(grep -Eo "Done [0-9]+ runs" "$work.log" | tail -1) in $seconds s"
        echo 0 > "$work.status"
    else
        echo "== $name found something: see $work.log and $work/" >&2
        tail -40 "$work.log" >&2
        echo 1 > "$work.status"
    fi' sh

status=0
for result in build-asan/fuzz/*-run.status; do
    [ "$(cat "$result")" = 0 ] || status=1
done
exit $status
