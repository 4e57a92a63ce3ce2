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
# The program's own version: the package's, without a Debian revision.
version=$(dpkg-deb -f "$deb" Version); version=${version%%-*}

for f in usr/bin/lumavex usr/share/applications/lumavex.desktop usr/share/man/man1/lumavex.1.gz \
         usr/share/doc/lumavex/copyright usr/share/doc/lumavex/changelog.gz; do
    check "contains /$f" test -s "$root/$f"
done
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
headless="env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME='$scratch/config' XDG_CACHE_HOME='$scratch/cache'"
check "the program runs: a missing file is reported, status 1" \
    sh -c "out=\$($headless '$root/usr/bin/lumavex' '$scratch/none.bmp' 2>&1); status=\$?
           [ \$status -eq 1 ] && printf '%s' \"\$out\" | grep -q 'none.bmp を開けません。'"
check "--version prints the version" \
    sh -c "[ \"\$($headless '$root/usr/bin/lumavex' --version)\" = 'Lumavex $version' ]"
desktop=$root/usr/share/applications/lumavex.desktop
check "desktop-file-validate" desktop-file-validate "$desktop"
check "the desktop entry is named in Japanese" \
    sh -c "grep -q '^Name\[ja\]=' '$desktop' && grep -q '^Comment\[ja\]=' '$desktop'"
# "Open with": the file goes to the one-shot launch; from the menu, no file.
check "the desktop entry opens one file" grep -qx 'Exec=lumavex %f' "$desktop"
for type in image/bmp image/png image/jpeg application/x-lha application/x-lzh-compressed; do
    check "the desktop entry opens $type" \
        sh -c "grep '^MimeType=' '$desktop' | tr '=;' '\n\n' | grep -qx '$type'"
done
check "the copyright names the MIT licence and its holders" \
    sh -c "grep -qx 'License: MIT' '$root/usr/share/doc/lumavex/copyright' &&
           grep -q '^Copyright: .*The Lumavex authors' '$root/usr/share/doc/lumavex/copyright'"
check "appstreamcli validate" appstreamcli validate --no-net "$metainfo"
check "metainfo names release $version and a screenshot" \
    sh -c "grep -q '<release version=\"$version\"' '$metainfo' && grep -q '<screenshot' '$metainfo'"
check "metainfo launches the desktop entry" grep -q '<launchable type="desktop-id">lumavex.desktop<' "$metainfo"
check "metainfo names the licence" grep -q '<project_license>MIT</project_license>' "$metainfo"
# The manual page: no formatter warnings, and what it must cover.
check "man page formats without warnings" \
    sh -c "out=\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$root/usr/share/man/man1/lumavex.1.gz' 2>&1 >/dev/null); [ -z \"\$out\" ] || { echo \"\$out\"; exit 1; }"
page=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$root/usr/share/man/man1/lumavex.1.gz" 2>/dev/null)
for word in "lumavex /s" "lumavex --help" "EXIT STATUS" "lumavex-UID.lock" "/run/user/UID" "Lumavex.ini" "Brenlow.ini" "lx_tesk.tmp" "XDG_CACHE_HOME" "XDG_CONFIG_HOME" \
            "XDG_RUNTIME_DIR" "XDG_CURRENT_DESKTOP" "SWAYSOCK" "DISPLAY"; do
    check "man page covers $word" grep -qF -- "$word" <<<"$page"
done
# Icons go under hicolor, whatever sizes the data holds.
while IFS= read -r icon; do
    check "icon $icon is in hicolor" sh -c "case '$icon' in usr/share/icons/hicolor/*/apps/lumavex.*) ;; *) exit 1;; esac"
done < <(cd "$root" && find usr/share/icons -type f 2>/dev/null)
# Depends, one package a line without its version.
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed -e 's/^ *//' -e 's/ .*//' >"$scratch/depends"
for package in libqt6widgets6 libsdl2-2.0-0 libarchive13 libglib2.0-0 \
               fonts-ipafont-gothic qt6-translations-l10n qt6-wayland; do
    check "depends on $package, once" sh -c "[ \$(grep -cx '$package' '$scratch/depends') -eq 1 ]"
done
check "no package is named twice in Depends" sh -c "[ -z \"\$(sort '$scratch/depends' | uniq -d)\" ]"
# Lintian: errors fail; warnings are listed for the record.
lintian --fail-on error --display-info "$deb" >"$scratch/lintian" 2>&1 && lint=0 || lint=$?
grep -E '^[EW]:' "$scratch/lintian" || true
if [ "$lint" -eq 0 ]; then echo "PASS: lintian has no errors"; else echo "FAIL: lintian"; cat "$scratch/lintian"; fail=1; fi

exit $fail
