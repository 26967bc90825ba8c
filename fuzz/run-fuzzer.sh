#!/bin/sh
# Runs one fuzzer from its seeds:
#   run-fuzzer.sh FUZZER SEEDS WORKDIR [libFuzzer options...]
# New inputs go to WORKDIR/corpus, never into the seeds; an input that fails
# is kept as WORKDIR/crash-*, leak-*, timeout-* or oom-*. The exit status is
# the fuzzer's: non-zero when it found something.
set -eu

fuzzer=$1
seeds=$2
work=$3
shift 3

mkdir -p "$work/corpus"

# Every finding stops the run; leaks are findings too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

exec "$fuzzer" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$@" "$work/corpus" "$seeds"
