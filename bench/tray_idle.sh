#!/bin/bash
# A tray-mode run of the real program with both lists full (100 bitmaps, 100
# waves), on a private X server with openbox and trayer: resident memory
# after 10 s, then CPU time and wakeups (voluntary context switches of the
# main thread) over SECONDS more (60 unless told) while it waits in the tray.
#   bench/tray_idle.sh BUILD_DIR [SECONDS]
set -eu

build=${1:?usage: bench/tray_idle.sh BUILD_DIR [SECONDS]}
seconds=${2:-60}
bin=$build/src/app/lumavex
[ -x "$bin" ] || { echo "build lumavex first: $bin" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
pids+=($!)
while [ ! -s "$work/display" ]; do sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"
openbox >/dev/null 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
pids+=($!)
until xdotool search --name '^panel$' >/dev/null 2>&1; do sleep 0.1; done
sleep 0.5
base=$(xwininfo -tree -id "$(xdotool search --name '^panel$' | head -1)" | grep -c '^ *0x')

# The lists: real files, so that nothing is pruned.
mkdir -p "$work/pics" "$work/sounds" "$work/config/Lumavex" "$work/tmp"
convert -size 64x48 xc:navy "$work/pics/base.bmp"
sox -n -r 22050 -b 16 -c 1 "$work/sounds/base.wav" synth 0.2 sine 440 2>/dev/null
ini=$work/config/Lumavex/Lumavex.ini
{
    echo "[LX_ENV]"
    echo "Lumavex=Win32"
    echo "IconMode=1"
    echo "TimeMode=0"
    echo "ChangeTime1=60"
    echo "MsgMode=0"
    echo "TmpDir=$work/tmp"
    echo "[LX_BMP]"
    for i in $(seq 1 100); do
        cp "$work/pics/base.bmp" "$work/pics/wall-$i.bmp"
        echo "BMPFileName$i=$work/pics/wall-$i.bmp"
    done
    echo "[LX_WAV]"
    for i in $(seq 1 100); do
        cp "$work/sounds/base.wav" "$work/sounds/chime-$i.wav"
        echo "WAVFileName$i=$work/sounds/chime-$i.wav"
    done
} >"$ini"

# Of the main thread, where the timers and window events run (other
# threads come and go, so a sum over them is no count).
switches() {
    awk '/^voluntary_ctxt_switches/ {print $2}' /proc/"$1"/status
}
cpu_ms() {
    # utime + stime in clock ticks, fields 14 and 15 of stat
    awk -v hz="$(getconf CLK_TCK)" '{print ($14 + $15) * 1000 / hz}' /proc/"$1"/stat
}

XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work \
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$work/audio.raw XDG_CURRENT_DESKTOP= \
    "$bin" >/dev/null 2>&1 &
app=$!
pids+=($app)
sleep 10
kill -0 "$app" 2>/dev/null || { echo "lumavex ended early" >&2; exit 1; }
rss=$(awk '/^VmRSS/ {print $2}' /proc/$app/status)
hwm=$(awk '/^VmHWM/ {print $2}' /proc/$app/status)
# Most of the resident set is shared library and font pages; what the run
# adds on its own is its proportional and private share.
pss=$(awk '/^Pss:/ {print $2}' /proc/$app/smaps_rollup)
priv=$(awk '/^Private_(Clean|Dirty):/ {s += $2} END {print s}' /proc/$app/smaps_rollup)
# The panel holds a socket per docked icon below its own child window.
panel=$(xdotool search --name '^panel$' | head -1)
docked=no
[ "$(xwininfo -tree -id "$panel" | grep -c '^ *0x')" -gt "$base" ] && docked=yes
visible=$(xdotool search --onlyvisible --name '^Lumavex!$' 2>/dev/null | wc -l)
s0=$(switches $app)
c0=$(cpu_ms $app)
sleep "$seconds"
s1=$(switches $app)
c1=$(cpu_ms $app)
echo "tray-mode run, 2 x 100 entries: RSS after 10 s $((rss / 1024)).$(((rss % 1024) * 10 / 1024)) MB" \
     "(peak $((hwm / 1024)) MB), PSS $((pss / 1024)) MB, private $((priv / 1024)) MB;" \
     "icon in the tray: $docked; visible main windows: $visible"
awk -v s=$((s1 - s0)) -v c0="$c0" -v c1="$c1" -v t="$seconds" \
    'BEGIN { printf "idle over %d s: %d wakeups (%.1f per minute), CPU %.1f ms\n", t, s, s * 60 / t, c1 - c0 }'
