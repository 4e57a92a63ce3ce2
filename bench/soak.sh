#!/bin/sh
# The soak: bench_soak's changes on a private X server of its own (plain
# X11 backend, no window manager), sound on SDL's disk driver. Every
# archive change waits a second before it deletes the previous member, so
# the run goes under faketime at LX_SOAK_SPEED (x20 by default; the wait is
# then 50 real ms).
#   bench/soak.sh BUILD_DIR [CHANGES]
set -eu

build=${1:?usage: bench/soak.sh BUILD_DIR [CHANGES]}
changes=${2:-5000}
bench=$(realpath "$build/bench/bench_soak")
[ -x "$bench" ] || { echo "build bench_soak first: $bench" >&2; exit 1; }

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
xvfb=$!
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw"
unset XDG_CURRENT_DESKTOP
mkdir -p "$work/run"
cd "$work/run"

start=$(date +%s)
status=0
faketime -f "+0 x${LX_SOAK_SPEED:-20}" "$bench" "$work/run" "$changes" 2>"$work/stderr" || status=$?
echo "real time: $(( $(date +%s) - start )) s; messages on stderr (SDL's disk driver names its file at each opening):"
sort "$work/stderr" | uniq -c | sort -rn | head -5
echo "run folder: $(ls -A "$work/run" | grep -v -x -e media -e tmp | tr '\n' ' ')"
exit $status
