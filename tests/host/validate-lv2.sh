#!/bin/sh
# Validates the Turtle files of an LV2 bundle with lv2_validate, and checks
# that LV2 hosts see the plug-in as a delay.
#
# JUCE describes its parameters as lv2:Parameter and marks switches and choices
# with lv2:portProperty, whose declared domain is lv2:Port. LV2 hosts, JUCE's
# own among them, read those marks to show switches and menus, so they stay;
# the validator's complaint about exactly that is the one finding let through.
set -u
bundle=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# lv2_validate cannot take paths with spaces.
cp "$bundle"/*.ttl "$work"/
lv2_validate "$work"/*.ttl > "$work/report" 2>&1
cat "$work/report"

awk '
    /^(error|warning):/ { if (finding != "") print finding; finding = $0; next }
    /^       /          { finding = finding " " $1; next }
    END                 { if (finding != "") print finding }
' "$work/report" |
    grep -v -E '^error: Subject not in domain <http://lv2plug.in/ns/lv2core#Port> [^ ]+ http://lv2plug.in/ns/lv2core#portProperty http://lv2plug.in/ns/lv2core#(enumeration|toggled)$' \
    > "$work/unexpected"

if [ -s "$work/unexpected" ]; then
    echo "unexpected findings:"
    cat "$work/unexpected"
    exit 1
fi
grep -q "^Found" "$work/report"

# Hosts file the plug-in under its class: a delay.
uri=$(sed -n 's/^<\(.*\)>$/\1/p' "$bundle/manifest.ttl" | head -n 1)
LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri" | grep -E "^[[:space:]]*Class:[[:space:]]*Delay Plugin$"
