#!/bin/sh
# Idle cost of the waiting scheduler over five real minutes (or SECONDS):
# wakeups and CPU, on a private X server when Xvfb is there, else offscreen.
#   bench/idle.sh BUILD_DIR [SECONDS]
set -eu

build=${1:?usage: bench/idle.sh BUILD_DIR [SECONDS]}
seconds=${2:-300}
bench=$build/bench/bench_idle
[ -x "$bench" ] || { echo "build bench_idle first: $bench" >&2; exit 1; }

work=$(mktemp -d)
# The change sound goes to SDL's disk driver, so that what the device writes
# while idle can be counted.
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

if command -v Xvfb >/dev/null 2>&1; then
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb=$!
    while [ ! -s "$work/display" ]; do sleep 0.1; done
    DISPLAY=":$(cat "$work/display")" "$bench" "$seconds"
else
    QT_QPA_PLATFORM=offscreen "$bench" "$seconds"
fi
