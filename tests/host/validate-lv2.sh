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

# Menus: each scale point carries the choice's value (the unit of the range
# and of the values hosts send), so that a host building a menu from them
# picks the entry it shows.
for point in '"1/32" 0' '"1/4" 8' '"1/1" 13' '"Tube" 0' '"Iron" 2' '"BBD" 3' '"On" 1'; do
    label=${point% *}
    value=${point##* }
    if ! grep -A1 "rdfs:label $label ;" "$bundle/dsp.ttl" | grep -q "rdf:value $value ;"; then
        echo "the scale point $label does not carry the value $value"
        exit 1
    fi
done

# Presets: hosts list the factory bank from the manifest, each preset by its
# label. None is blank: JUCE would list the plug-in's one unnamed program as
# a preset with an empty label, which the build replaces with the bank.
LV2_PATH="$(dirname "$bundle"):/usr/lib/lv2" lv2info "$uri" |
    awk '/^\tPresets:/ { listing = 1; next } listing && /^$/ { exit } listing { sub(/^\t */, ""); print }' \
    > "$work/presets"
echo "presets:"
cat "$work/presets"
if [ "$(wc -l < "$work/presets")" -lt 12 ] || grep -q -v '[^[:space:]]' "$work/presets"; then
    echo "expected the factory bank of 12 to 16 presets, each with a label"
    exit 1
fi
