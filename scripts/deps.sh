# Sourced by scripts/run and scripts/test: installs the Debian packages the
# project needs when any is missing.
LX_PACKAGES=(
    cmake g++ ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n qt6-wayland
    libarchive-dev libsdl2-dev libx11-dev libxcb1-dev libxrandr-dev libglib2.0-dev libglib2.0-bin
    gsettings-desktop-schemas cinnamon-desktop-data mate-desktop-common
    xfconf libxfconf-0-3 dbus dbus-daemon dconf-service dconf-gsettings-backend
    fonts-ipafont-gothic fonts-liberation fonts-dejavu-core
    xvfb xauth x11-utils x11-xserver-utils openbox trayer xdotool imagemagick
    sox faketime libarchive-tools lhasa feh e2fsprogs
    python3-pyatspi at-spi2-core
    sway swaybg grim pcmanfm-qt mate-screensaver-common libkf5config-bin
    dpkg-dev desktop-file-utils appstream lintian man-db
    clang-14 libclang-rt-14-dev xrestop libsm-dev
)

lx_install_deps() {
    local missing=()
    for p in "${LX_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Starts a private Xvfb with openbox and a tray; sets DISPLAY and LX_X_PIDS.
# The display number is one of its own (from 1000 up, spread by the process
# id), not the lowest free one that another suite on the machine may be
# starting on; the server's lock file settles a meeting, and a server that
# did not come up is tried on the next number.
lx_start_desktop() {
    local geometry=${1:-1280x800x24}
    local n attempt up=""
    for attempt in $(seq 0 19); do
        n=$(( 1000 + ($$ * 37 + attempt * 101) % 30000 ))
        [ -e "/tmp/.X${n}-lock" ] || [ -e "/tmp/.X11-unix/X${n}" ] && continue
        Xvfb ":$n" -screen 0 "$geometry" -noreset -nolisten tcp >/dev/null 2>&1 &
        LX_X_PIDS=$!
        for _ in $(seq 1 100); do
            kill -0 "$LX_X_PIDS" 2>/dev/null || break
            DISPLAY=":$n" xdpyinfo >/dev/null 2>&1 && { up=1; break; }
            sleep 0.1
        done
        [ -n "$up" ] && break
        kill "$LX_X_PIDS" 2>/dev/null; wait "$LX_X_PIDS" 2>/dev/null
    done
    [ -n "$up" ] || { echo "lx_start_desktop: no X server came up" >&2; return 1; }
    export DISPLAY=":$n"
    openbox >/dev/null 2>&1 &
    LX_X_PIDS="$LX_X_PIDS $!"
    trayer --edge top --align right --widthtype pixel --width 120 --height 24 >/dev/null 2>&1 &
    LX_X_PIDS="$LX_X_PIDS $!"
    for _ in $(seq 1 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
        sleep 0.1
    done
}

lx_stop_desktop() {
    [ -n "${LX_X_PIDS:-}" ] && kill $LX_X_PIDS 2>/dev/null
    wait 2>/dev/null
    LX_X_PIDS=""
}

# Sanitizer settings for the test runs: leak detection stays on; leaks inside
# third-party libraries are listed by library in tests/lsan.supp.
lx_sanitizer_env() {
    local root
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp:print_suppressions=0}
}
