#!/bin/sh
# The cost of a filled picture against a centred one on a 4K screen: a
# 1920x1080 bitmap set by whole one-shot launches, and the memory a run of
# filled changes keeps (bench_placement), on a private 3840x2160 Xvfb.
#   bench/placement.sh BUILD_DIR [ROUNDS]
set -eu

build=${1:?usage: bench/placement.sh BUILD_DIR [ROUNDS]}
lumavex=$build/src/app/lumavex
bench=$build/bench/bench_placement
[ -x "$bench" ] && [ -x "$lumavex" ] || { echo "build lumavex and bench_placement first" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

bmp="$work/1920x1080.bmp"
convert -size 1920x1080 plasma:fractal -type TrueColor "BMP3:$bmp"

Xvfb -displayfd 3 -screen 0 3840x2160x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
unset XDG_CURRENT_DESKTOP
export XDG_CACHE_HOME="$work/cache"

echo "== 3840x2160 screen, 1920x1080 24-bit BMP, DISPLAY=$DISPLAY"
"$bench" "$lumavex" "$bmp" "${2:-15}"
