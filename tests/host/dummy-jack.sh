# Sourced by the host tests' scripts: start_dummy_jack LOG starts a JACK
# server on the dummy driver for the caller, sets jack to its process and
# exports JACK_DEFAULT_SERVER; it says why and fails when none starts.
#
# JACK keeps one registry of servers for the machine, with eight places, and
# a killed server keeps its place until a server of its name starts: the
# tests' servers start one at a time across processes (a lock file), under a
# few names used again, and a registry with no place left is cleared only
# when no server runs at all.
start_dummy_jack() {
    jack_log=$1
    exec 9> "${TMPDIR:-/tmp}/kasmo-jack-start.lock"
    flock 9
    for n in 0 1 2 3; do
        export JACK_DEFAULT_SERVER="kasmo-test-$n"
        [ "$(jack_wait -c 2> /dev/null)" = "running" ] || break
    done
    export JACK_NO_AUDIO_RESERVATION=1
    if ! spawn_dummy_jack "$jack_log"; then
        if pgrep -x 'jackd|jackdbus' > /dev/null || ! rm -f /dev/shm/jack-shm-registry || ! spawn_dummy_jack "$jack_log"; then
            echo "FAIL the dummy JACK server did not start"
            cat "$jack_log"
            exec 9>&-
            return 1
        fi
    fi
    exec 9>&-
}

spawn_dummy_jack() {
    jackd --no-realtime -d dummy -r 48000 -p 512 > "$1" 2>&1 9>&- &
    jack=$!
    jack_wait -w -t 10 > /dev/null 2>&1
}
