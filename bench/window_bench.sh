# Sourced by the window benchmarks (bench/peak_memory.sh,
# bench/costly_inputs.sh, scripts/bench-window.sh): their build tree, the
# tools they need, a private X server and the readings of a window's CPU and
# memory.  The caller's clean-up ends $xvfb_pid and $app_pid.

bench_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# Makes $build absolute (relative to the clone) and sets $lumra to its
# executable; exits when there is none.
bench_find_lumra() {
    case $build in /*) ;; *) build=$bench_root/$build ;; esac
    lumra=$build/lumra
    [ -x "$lumra" ] || { echo "no lumra binary at $lumra" >&2; exit 1; }
}

# Makes $work, a fresh directory named after NAME under /tmp, and ends the
# window, the X server and the directory at the script's exit.
bench_make_work() {
    work=$(mktemp -d "/tmp/$1.XXXXXX")
    xvfb_pid=
    app_pid=
    trap bench_cleanup EXIT
    trap 'exit 130' INT TERM
}

# A window with an edit would wait on its unsaved-changes prompt, hence -9.
bench_cleanup() {
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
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

# CPU clock ticks (user and system) process PID has used.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
hwm_kb() { awk '/^VmHWM:/ { print $2 }' "/proc/$1/status"; }
# Waits until process PID has used at most 4% of a core for two seconds (the
# caret's blink costs a little), at most LIMIT seconds (default 1200).
settle() {
    local last=-1000 still=0 t
    for _ in $(seq $((2 * ${2:-1200}))); do
        sleep 0.5
        t=$(ticks "$1") && [ -n "$t" ] || return 1
        if [ $((t - last)) -le 2 ]; then still=$((still + 1)); else still=0; fi
        last=$t
        [ $still -ge 4 ] && return 0
    done
    return 1
}

# bench_open ENV_DIR FILE [FLAGS...]: starts a window on FILE with its own
# runtime, cache and home directories in ENV_DIR (its output in ENV_DIR/log)
# and a fresh update check, so none is started; sets $app_pid.  With
# $bench_vmem_kb set, the window's address space is limited to that.
bench_open() {
    local env_dir=$1 file=$2
    shift 2
    rm -rf "$env_dir"
    mkdir -p "$env_dir/run" "$env_dir/cache/lumra"
    chmod 700 "$env_dir/run"
    : >"$env_dir/cache/lumra/last-check"
    (
        [ -n "${bench_vmem_kb:-}" ] && ulimit -v "$bench_vmem_kb"
        XDG_RUNTIME_DIR=$env_dir/run XDG_CACHE_HOME=$env_dir/cache HOME=$env_dir \
            exec "$lumra" "$@" "$file" >"$env_dir/log" 2>&1
    ) &
    app_pid=$!
}
