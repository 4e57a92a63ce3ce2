#!/bin/sh
# Wallpaper speed on the plain X11 backend, each size on an Xvfb of its own
# size: the in-process time of one change (bench_wallpaper), then whole
# processes side by side with feh.
#   bench/wallpaper.sh BUILD_DIR [LUMAVEX]
# LUMAVEX defaults to BUILD_DIR/src/app/lumavex; without it the test helper
# (tests/helper_setwall, which also starts no toolkit) stands in.
set -eu

build=${1:?usage: bench/wallpaper.sh BUILD_DIR [LUMAVEX]}
lumavex=${2:-$build/src/app/lumavex}
bench=$build/bench/bench_wallpaper
[ -x "$bench" ] || { echo "build bench_wallpaper first: $bench" >&2; exit 1; }
if [ -x "$lumavex" ]; then
    run_ours="$lumavex"
else
    echo "no lumavex at $lumavex: timing tests/helper_setwall instead" >&2
    run_ours="$build/tests/helper_setwall set"
fi

work=$(mktemp -d)
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# The one-shot launch reads its settings: keep them away from the user's.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset XDG_CURRENT_DESKTOP
# The announcement off, so that the launch shows no window at all.
mkdir -p "$XDG_CONFIG_HOME/Lumavex"
printf '[LX_ENV]\nMsgMode=0\n' >"$XDG_CONFIG_HOME/Lumavex/Lumavex.ini"

for size in 1920x1080 3840x2160; do
    bmp="$work/$size.bmp"
    convert -size "$size" plasma:fractal -type TrueColor "BMP3:$bmp"

    Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
    xvfb=$!
    while [ ! -s "$work/display" ]; do sleep 0.1; done
    export DISPLAY=":$(cat "$work/display")"

    echo "== $size, 24-bit BMP, DISPLAY=$DISPLAY"
    "$bench" "$bmp" 30
    hyperfine -N --warmup 3 --runs 30 \
        "feh --no-fehbg --bg-center $bmp" \
        "$run_ours $bmp"

    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb=
    rm -f "$work/display"
done
