#!/usr/bin/env bash
# The Debian package as a user gets it: built with CPack from this build
# tree, unpacked into a scratch root, its files checked by the desktop's
# own validators, and the whole package by lintian (no errors allowed).
#   test_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in cpack dpkg-deb desktop-file-validate appstreamcli lintian man; do
    command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/deps.sh installs it)"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail=0
check() { # description, command...
    local what=$1; shift
    if "$@" >"$scratch/out" 2>&1; then
        echo "PASS: $what"
    else
        echo "FAIL: $what"; sed 's/^/    /' "$scratch/out"; fail=1
    fi
}

cpack --config "$build/CPackConfig.cmake" -B "$scratch/out-deb" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; exit 1; }
deb=$(ls "$scratch"/out-deb/lumavex_*.deb)
root=$scratch/root
dpkg-deb -x "$deb" "$root"
echo "package: $(basename "$deb")"

for f in usr/bin/lumavex usr/share/applications/lumavex.desktop usr/share/man/man1/lumavex.1.gz \
         usr/share/doc/lumavex/copyright usr/share/doc/lumavex/changelog.gz; do
    check "contains /$f" test -s "$root/$f"
done
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
check "the program runs: a missing file is reported" \
    sh -c "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='$scratch/config' \
           '$root/usr/bin/lumavex' '$scratch/none.bmp' 2>&1 | grep -q 'none.bmp を開けません。'"
check "desktop-file-validate" desktop-file-validate "$root/usr/share/applications/lumavex.desktop"
check "the desktop entry is named in Japanese" \
    sh -c "grep -q '^Name\[ja\]=' '$root/usr/share/applications/lumavex.desktop' &&
           grep -q '^Comment\[ja\]=' '$root/usr/share/applications/lumavex.desktop'"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "metainfo names release 1.22 and a screenshot" \
    sh -c "grep -q '<release version=\"1.22\"' '$metainfo' && grep -q '<screenshot' '$metainfo'"
check "metainfo launches the desktop entry" grep -q '<launchable type="desktop-id">lumavex.desktop<' "$metainfo"
# The manual page: no formatter warnings, and what it must cover.
check "man page formats without warnings" \
    sh -c "out=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$root/usr/share/man/man1/lumavex.1.gz' 2>&1 >/dev/null); [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/lumavex.1.gz" 2>/dev/null)
for word in "lumavex /s" "Lumavex.ini" "Brenlow.ini" "lx_tesk.tmp" "XDG_CACHE_HOME" "XDG_CONFIG_HOME" \
            "XDG_RUNTIME_DIR" "XDG_CURRENT_DESKTOP" "SWAYSOCK" "DISPLAY"; do
    check "man page covers $word" grep -qF -- "$word" <<<"$page"
done
# Icons go under hicolor, whatever sizes the data holds.
while IFS= read -r icon; do
    check "icon $icon is in hicolor" sh -c "case '$icon' in usr/share/icons/hicolor/*/apps/lumavex.*) ;; *) exit 1;; esac"
done < <(cd "$root" && find usr/share/icons -type f 2>/dev/null)
check "dependencies come from the shared libraries" \
    sh -c "dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6' && dpkg-deb -f '$deb' Depends | grep -q 'libsdl2' && dpkg-deb -f '$deb' Depends | grep -q 'libarchive13' && dpkg-deb -f '$deb' Depends | grep -q 'libglib2.0-0'"
check "the Wayland platform plugin is a dependency" \
    sh -c "dpkg-deb -f '$deb' Depends | tr ',' '\\n' | grep -qx ' *qt6-wayland'"
# Lintian: errors fail; warnings are listed for the record.
lintian --fail-on error --display-info "$deb" >"$scratch/lintian" 2>&1 && lint=0 || lint=$?
grep -E '^[EW]:' "$scratch/lintian" || true
if [ "$lint" -eq 0 ]; then echo "PASS: lintian has no errors"; else echo "FAIL: lintian"; cat "$scratch/lintian"; fail=1; fi

exit $fail
