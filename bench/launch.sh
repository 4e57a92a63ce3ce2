#!/bin/sh
# Start-up time against a minimal Qt program and idle memory of a normal
# start with both lists full, on a private X server with openbox.
#   bench/launch.sh BUILD_DIR [ROUNDS]
set -eu
build=${1:?usage: bench/launch.sh BUILD_DIR [ROUNDS]}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/deps.sh"
trap lx_stop_desktop EXIT INT TERM
lx_start_desktop 1280x800x24
dbus-run-session -- "$build/bench/bench_launch" "$build/src/app/lumavex" "$build/bench/minimal_window" "${2:-9}"
