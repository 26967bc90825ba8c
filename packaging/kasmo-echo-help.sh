#!/bin/sh
# What help2man reads to write the manual page of kasmo-echo ($KASMO_ECHO):
# --version as the program prints it, and for --help the program's own help
# followed by each command's, so that the page documents every option.
#
# help2man starts a section at a line "*Name*" and files everything after a
# line "Options:" under OPTIONS: the program's list of commands becomes the
# section COMMANDS, each command's help a section of its own, and a
# command's "Options:" heading names the command so that its options stay
# in its section, and its usage line starts a paragraph of its own.
set -eu
program=${KASMO_ECHO:?set KASMO_ECHO to the kasmo-echo program}

case ${1-} in
    --version) exec "$program" --version ;;
    --help) ;;
    *)
        echo "usage: KASMO_ECHO=PROGRAM $0 --help|--version" >&2
        exit 2
        ;;
esac

help=$("$program" --help)
printf '%s\n' "$help" | sed -E 's/^(Sub)?[Cc]ommands:$/*Commands*/I'

# The commands are the first words of the lines under the list's heading.
commands=$(printf '%s\n' "$help" |
    awk 'tolower($0) ~ /^(sub)?commands:$/ { listing = 1; next } listing && /^$/ { exit } listing { print $1 }')
if [ -z "$commands" ]; then
    echo "$0: found no list of commands in $program --help" >&2
    exit 1
fi

for command in $commands; do
    [ "$command" = help ] && continue
    printf '\n*%s*\n' "kasmo-echo $command"
    "$program" "$command" --help | sed -E -e "s/^Options:$/Options of kasmo-echo $command:/" -e "s/^Usage:/\nUsage:/"
done
