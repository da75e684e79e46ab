# Sourced by the window benchmarks (bench/peak_memory.sh,
# scripts/bench-window.sh): their build tree, the tools they need and a
# private X server.  The caller's clean-up ends $xvfb_pid.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Makes $build absolute (relative to the clone) and sets $lumra to its
# executable; exits when there is none.
bench_find_lumra() {
    case $build in /*) ;; *) build=$bench_root/$build ;; esac
    lumra=$build/lumra
    [ -x "$lumra" ] || { echo "no lumra binary at $lumra" >&2; exit 1; }
}

# Exits unless every named tool is on PATH.
bench_need_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
    done
}

# Starts Xvfb on the first free display numbered FIRST to LAST, sets
# $xvfb_pid and exports DISPLAY once the server answers.
bench_start_xvfb() {
    local n display=
    for n in $(seq "$1" "$2"); do
        if [ ! -e /tmp/.X$n-lock ] && [ ! -e /tmp/.X11-unix/X$n ]; then display=:$n; break; fi
    done
    [ -n "$display" ] || { echo "no free display" >&2; exit 1; }
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=$display
    for _ in $(seq 50); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && break
        sleep 0.1
    done
}
