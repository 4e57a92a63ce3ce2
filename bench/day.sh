#!/usr/bin/env bash
# A simulated day: the real program under faketime at x60 (one simulated
# minute a real second) with a change at every quarter hour and a 3 s clock
# announcement before it, on a private X server with the plain X11 backend.
# Every change is seen as the root pixmap the backend publishes
# (_XROOTPMAP_ID); each must come at its quarter hour, once.
#   bench/day.sh BUILD_DIR [HOURS]     HOURS simulated hours, 24 by default
# Prints the changes found, those missed or doubled, the time of each
# change against its minute, and the resident memory along the run.
set -euo pipefail

build=${1:?usage: bench/day.sh BUILD_DIR [HOURS]}
hours=${2:-24}
lumavex=$(realpath "$build/src/app/lumavex")
[ -x "$lumavex" ] || { echo "build lumavex first: $lumavex" >&2; exit 1; }
cd "$(dirname "$0")/.."
. scripts/deps.sh

# Starts at noon, so that the run crosses midnight and the end of a year.
start_date='2026-12-31 12:00:20'
export TZ=UTC
work=$(mktemp -d)
pid=
spy=
watch=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$spy" ] && kill "$spy" 2>/dev/null || true
    [ -n "$watch" ] && kill "$watch" 2>/dev/null || true
    lx_stop_desktop
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
[ -n "${LX_DAY_KEEP:-}" ] && trap 'echo "kept $work"; [ -n "$pid" ] && kill "$pid"; lx_stop_desktop' EXIT

lx_start_desktop 1024x768x24
# A runtime folder of its own: the single-instance lock lives there.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
unset XDG_CURRENT_DESKTOP
mkdir -p "$XDG_CONFIG_HOME/Lumavex" "$work/tmp" "$work/pictures"
mkdir -m 700 "$XDG_RUNTIME_DIR"
{
    printf '[LX_ENV]\nLumavex=Win32\nTimeMode=1\nChangeTime2=15\nIconMode=1\nStartMode=0\n'
    printf 'MsgMode=1\nMsgString=1\nMsgTime=3\nTmpDir=%s\n\n[LX_BMP]\n' "$work/tmp"
    i=1
    for colour in red green blue yellow; do
        convert -size 320x200 "xc:$colour" -type TrueColor "BMP3:$work/pictures/$colour.bmp"
        printf 'BMPFileName%d=%s\n' "$i" "$work/pictures/$colour.bmp"
        i=$((i + 1))
    done
} >"$XDG_CONFIG_HOME/Lumavex/Lumavex.ini"

# Each new root pixmap with the real time it was seen.
xprop -root -spy _XROOTPMAP_ID 2>/dev/null | while read -r line; do
    printf '%s %s\n' "$EPOCHREALTIME" "$line"
done >"$work/changes" &
spy=$!

cd "$work"
real0=$EPOCHREALTIME
# libfaketime preloaded straight into the program, so that $! is its pid.
LD_PRELOAD=/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1 FAKETIME="@$start_date x60" \
    "$lumavex" >"$work/out" 2>&1 &
pid=$!
fake0=$(date -d "$start_date" +%s)

# Windows mapped on the desktop, with their real time: the announcement
# (in its window manager frame) is the one shown before each change.
stdbuf -oL xev -root -event substructure 2>/dev/null | while read -r line; do
    case $line in MapNotify*) printf '%s\n' "$EPOCHREALTIME" ;; esac
done >"$work/announce" &
watch=$!

: >"$work/rss"
end=$((${real0%.*} + hours * 60 + 5))
while [ "$(date +%s)" -lt "$end" ]; do
    kill -0 "$pid" 2>/dev/null || { echo "lumavex ended early" >&2; cat "$work/out" >&2; exit 1; }
    printf '%s %s %s\n' "$EPOCHREALTIME" "$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")" \
        "$(cut -d' ' -f1 /proc/loadavg)" >>"$work/rss"
    left=$((end - $(date +%s)))
    sleep $((left < 30 ? (left > 0 ? left : 1) : 30))
done
printf '%s %s %s\n' "$EPOCHREALTIME" "$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")" \
    "$(cut -d' ' -f1 /proc/loadavg)" >>"$work/rss"
real1=$EPOCHREALTIME
kill "$pid"
wait "$pid" 2>/dev/null || true
pid=

# Simulated seconds = start + 60 x real seconds since the launch. The
# program's clock starts when libfaketime loads, some real milliseconds after
# the launch: a constant offset of a few simulated seconds, which the gaps
# between changes do not have.
awk -v r0="$real0" -v f0="$fake0" -v r1="$real1" '
    FILENAME ~ /announce$/ { shown[++na] = $1; next }
    /pixmap id/ {
        f = f0 + 60 * ($1 - r0)
        q = int((f + 450) / 900) * 900  # nearest quarter hour
        seen[q]++
        off = f - q
        if (off < lo || n == 0) lo = off
        if (off > hi || n == 0) hi = off
        sum += off; n++
        if (off < -30 || off > 30) far++
        if (n > 1) { g = f - prev; if (n == 2 || g < glo) glo = g; if (n == 2 || g > ghi) ghi = g }
        prev = f
        while (ia < na && shown[ia + 1] <= $1) ia++
        if (ia > 0 && 60 * ($1 - shown[ia]) <= 10) {
            lead = 60 * ($1 - shown[ia]); announced++; lsum += lead
            if (announced == 1 || lead < llo) llo = lead
            if (announced == 1 || lead > lhi) lhi = lead
        }
    }
    END {
        expected = 0; missed = 0; doubled = 0
        for (q = int(f0 / 900) * 900 + 900; q < f0 + 60 * (r1 - r0) - 60; q += 900) {
            expected++
            if (!(q in seen)) { missed++; print "missed " strftime("%F %T", q) }
            else if (seen[q] > 1) { doubled++; print "doubled " strftime("%F %T", q) " x" seen[q] }
        }
        printf "changes=%d expected=%d missed=%d doubled=%d off-minute(>30 s)=%d\n", n, expected, missed, doubled, far
        if (n) printf "change time against its quarter hour: mean %+.1f s, range %+.1f .. %+.1f s (simulated)\n", sum / n, lo, hi
        if (n > 1) printf "gap between changes: %.1f .. %.1f s (simulated)\n", glo, ghi
        printf "announced before the change: %d of %d", announced, n
        if (announced) printf ", lead %.1f .. %.1f s, mean %.1f s (simulated)", llo, lhi, lsum / announced
        printf "\n"
    }' "$work/announce" "$work/changes"
# A real second lost to a loaded machine is a simulated minute: the load
# along the run tells such a miss from the program's own.
awk 'NR == 1 {first = $2} {rss[NR] = $2; if ($3 > load) load = $3} END {
        warm = rss[(NR > 4) ? 4 : NR]; min = max = warm
        for (i = 4; i <= NR; i++) { if (rss[i] < min) min = rss[i]; if (rss[i] > max) max = rss[i] }
        printf "RSS kB: start %d, after warm-up %d, end %d, min..max after warm-up %d..%d (%d samples)\n",
            first, warm, rss[NR], min, max, NR
        printf "highest 1-minute load average seen: %s on %d cores\n", load, cores
    }' cores="$(nproc)" "$work/rss"
