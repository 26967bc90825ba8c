#!/bin/sh
# Builds the Debian package from a release build, as tools/package.sh does,
# and checks it without installing it: its name and control fields, lintian,
# the desktop entry, and the tree that dpkg-deb unpacks (everything in its
# place, the plug-ins found and their binaries loadable there, the programs
# running from there, the manual pages readable).
#
# Usage: check-package.sh CPACK_CONFIG VERSION LV2_URI
set -u
config=$1
version=$2
uri=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
failures=0

fail()
{
    echo "FAIL: $*"
    failures=$((failures + 1))
}

arch=$(dpkg --print-architecture)
deb=$work/out/kasmo-echo_${version}_$arch.deb

if ! cpack --config "$config" -G DEB -B "$work/out" > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    echo "FAIL: cpack could not build the package"
    exit 1
fi
if [ ! -f "$deb" ]; then
    ls "$work/out"
    echo "FAIL: no package named $(basename "$deb")"
    exit 1
fi

# Control fields. Depends holds what dpkg-shlibdeps found in the binaries:
# libc's versioned entry, libsndfile from the command line, ALSA from the
# Standalone, and the framework's X11, which it opens at run time.
for expected in "Package: kasmo-echo" "Version: $version" "Architecture: $arch" "Section: sound"; do
    dpkg-deb --field "$deb" "${expected%%:*}" | grep -qx "${expected#*: }" || fail "control field, expected $expected"
done
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for library in 'libc6 (>= ' 'libsndfile1' 'libasound2' 'libx11-6'; do
    echo "$depends" | grep -qF "$library" || fail "Depends lacks $library"
done

# lintian: no errors and no warnings (its notes are listed, not judged).
lintian -I "$deb" > "$work/lintian" 2>&1
echo "lintian:"
cat "$work/lintian"
grep -q -E '^[EW]: ' "$work/lintian" && fail "lintian reports errors or warnings"

dpkg-deb -x "$deb" "$root"

# Every file lies in a folder that this package may use under /usr.
dpkg-deb --contents "$deb" | grep -v '^d' | sed -E 's/^([^ ]+ +){5}//' > "$work/files"
grep -v -E '^\./usr/(bin/|lib/lv2/|lib/vst3/|share/(applications|doc/kasmo-echo|icons/hicolor|man/man1|vst3/presets)/)' "$work/files" > "$work/stray"
if [ -s "$work/stray" ]; then
    cat "$work/stray"
    fail "files outside the package's folders"
fi

lv2="$root/usr/lib/lv2/Kasmo Echo.lv2"
lv2binary="$lv2/$(sed -n 's/.*lv2:binary <\([^>]*\)>.*/\1/p' "$lv2/manifest.ttl" | head -n 1 | sed 's/%20/ /g')"
vst3="$root/usr/lib/vst3/Kasmo Echo.vst3/Contents/$(uname -m)-linux/Kasmo Echo.so"
presets="$root/usr/share/vst3/presets/Mirrowfen Audio/Kasmo Echo"
doc=$root/usr/share/doc/kasmo-echo
for path in "$lv2/manifest.ttl" "$lv2/dsp.ttl" "$lv2/presets.ttl" "$lv2binary" "$vst3" \
    "$doc/copyright" "$doc/changelog.gz" "$doc/README.md" "$doc/LICENSE" "$doc/OFL.txt"; do
    [ -f "$path" ] || fail "missing ${path#"$root"}"
done
[ "$(find "$presets" -name '*.vstpreset' | wc -l)" -eq 16 ] || fail "expected 16 VST3 factory presets in ${presets#"$root"}"

# The binaries: every library they need is found and every symbol resolves,
# and each plug-in exports its format's entry point.
for binary in "$lv2binary" "$vst3" "$root/usr/bin/kasmo-echo" "$root/usr/bin/kasmo-echo-standalone"; do
    if ldd -r "$binary" 2>&1 | grep -E 'not found|undefined symbol'; then
        fail "${binary#"$root"} does not link"
    fi
done
nm -D --defined-only "$lv2binary" | grep -qw lv2_descriptor || fail "the LV2 binary exports no lv2_descriptor"
nm -D --defined-only "$vst3" | grep -qw GetPluginFactory || fail "the VST3 binary exports no GetPluginFactory"

# An LV2 host finds the plug-in in the unpacked tree, with its factory presets.
LV2_PATH="$root/usr/lib/lv2" lv2info "$uri" > "$work/lv2info" 2>&1
grep -F "Bundle:" "$work/lv2info" | grep -qF "file://$root/usr/lib/lv2/" || fail "lv2info does not find $uri in the unpacked tree"
awk '/^\tPresets:/ { listing = 1; next } listing && /^$/ { exit } listing { print }' "$work/lv2info" > "$work/presets"
[ "$(wc -l < "$work/presets")" -eq 16 ] || fail "lv2info lists $(wc -l < "$work/presets") presets, not 16"

# The command line runs from the unpacked tree.
[ "$("$root/usr/bin/kasmo-echo" --version)" = "kasmo-echo $version" ] || fail "kasmo-echo --version"

# The desktop entry is valid, starts a program of the package and names an
# icon drawn at every size desktops use, each PNG the size of its folder.
entry=$(find "$root/usr/share/applications" -name '*.desktop')
if [ "$(echo "$entry" | wc -l)" -ne 1 ] || [ ! -f "$entry" ]; then
    fail "expected one desktop entry"
else
    desktop-file-validate "$entry" > "$work/validate" 2>&1
    cat "$work/validate"
    [ -s "$work/validate" ] && fail "desktop-file-validate: ${entry#"$root"}"
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/usr/bin/$command" ] || fail "Exec=$command is not a program of the package"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    for size in 16 22 24 32 48 64 128 256 512; do
        png="$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png"
        file "$png" | grep -q "PNG image data, $size x $size," || fail "no $size-pixel icon: $(file "$png")"
    done
fi

# The manual pages read cleanly at 80 columns: no warnings from groff, no
# markup left as text, no line too long. kasmo-echo's says what --help says
# and what help does not.
for page in kasmo-echo kasmo-echo-standalone; do
    MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" > "$work/$page.txt" 2> "$work/$page.warnings"
    if [ -s "$work/$page.warnings" ]; then
        cat "$work/$page.warnings"
        fail "man $page: warnings"
    fi
    awk -v page="$page" 'length > 80 { print page ": " $0; long = 1 } END { exit long }' "$work/$page.txt" || fail "man $page: lines over 80 columns"
    if grep -n -E '^ *\.[A-Za-z]{1,2}( |$)|\\f|\\-|\\\(' "$work/$page.txt"; then
        fail "man $page: raw markup"
    fi
done
first=$("$root/usr/bin/kasmo-echo" --help | sed -n -e '/^Usage:/d' -e '/^[[:space:]]*$/d' -e 's/^ *//;s/  */ /g;p;q')
MANWIDTH=80 man --nh --nj -l "$root/usr/share/man/man1/kasmo-echo.1.gz" 2> /dev/null | tr -s ' \n' '  ' > "$work/kasmo-echo.words"
grep -qF "$first" "$work/kasmo-echo.words" || fail "man kasmo-echo lacks the help's first line: $first"
for section in DESCRIPTION "EXIT STATUS" EXAMPLES FILES; do
    grep -qx "$section" "$work/kasmo-echo.txt" || fail "man kasmo-echo lacks $section"
done

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the package $(basename "$deb") is complete"
