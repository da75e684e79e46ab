#!/bin/bash
# Runs the whole program under a private Xvfb server on each benchmark input
# and reports, per input, the time from start until the window first shows
# the document, the peak memory, and the CPU it uses while idle afterwards.
# Run on demand, never from the tests.
#
# Usage: scripts/bench-window.sh [-b BUILD_DIR] [-r RUNS] [-i IDLE_SECONDS] [-e] [FILE.md ...]
#   -b  build tree holding lumra and bench/common/bench_write_inputs (default: build)
#   -r  runs per input, the median is reported (default 3)
#   -i  seconds of idle CPU measured after the first frame (default 5; 0 skips)
#   -e  start in editor mode
#   Without files, a one-line file and the standard inputs are written into a
#   temporary directory.
#
# The first frame is found by polling the window's pixels: it counts as shown
# once the strip of the page where the first lines of text go holds mostly
# the light page colour and many other colours (anti-aliased glyphs).  The
# figure is the poll that saw it; the poll before, which did not, is printed
# beside it as the lower bound.
set -u

build=build
runs=3
idle=5
mode_flag=()
while getopts "b:r:i:e" opt; do
    case $opt in
    b) build=$OPTARG ;;
    r) runs=$OPTARG ;;
    i) idle=$OPTARG ;;
    e) mode_flag=(--editor) ;;
    *) sed -n '2,14p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))

source "$(dirname "$0")/../bench/window_bench.sh"
bench_find_lumra
bench_need_tools Xvfb xdotool python3 bc

work=$(mktemp -d /tmp/lumra-window-bench.XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

files=("$@")
if [ ${#files[@]} -eq 0 ]; then
    writer=$build/bench/common/bench_write_inputs
    [ -x "$writer" ] || { echo "no $writer; build the target bench_write_inputs" >&2; exit 1; }
    mkdir -p "$work/inputs"
    "$writer" "$work/inputs" >/dev/null || exit 1
    # A one-line file shows what starting the window costs by itself.
    printf '# Start\n\nOne line.\n' >"$work/inputs/one-line.md"
    files=("$work"/inputs/one-line.md "$work"/inputs/gen-100k.md "$work"/inputs/gen-1m.md
           "$work"/inputs/gen-10m.md)
    [ -f "$work/inputs/usr-share-doc.md" ] && files+=("$work/inputs/usr-share-doc.md")
fi

# A display number no other server holds.
bench_start_xvfb 140 199
# One shader cache for every run, as a user's machine keeps one; the first
# run below only fills it.
export MESA_SHADER_CACHE_DIR=$work/mesa-cache

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits until the window of process PID shows the page; prints
# "SHOWN_MS LOWER_MS" counted from START_NS (date +%s%N), or "fail" after
# DEADLINE_MS.  It reads a strip of the window through libX11 every few
# milliseconds, so a poll costs about a millisecond.
cat >"$work/first_frame.py" <<'EOF'
import ctypes, ctypes.util, subprocess, sys, time

pid, start_ns, deadline_ms = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
x11 = ctypes.CDLL(ctypes.util.find_library("X11"))

class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]

x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                          ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x11.XFree.argtypes = [ctypes.c_void_p]
HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
ignore = HANDLER(lambda d, e: 0)  # an unmapped window is no reason to exit
x11.XSetErrorHandler(ignore)
display = x11.XOpenDisplay(None)
if not display:
    print("fail"); sys.exit(0)

X, Y, W, H = 20, 10, 600, 120  # where the first lines of the page go

def elapsed_ms():
    return (time.time_ns() - start_ns) // 1000000

def page_shown(window):
    img = x11.XGetImage(display, window, X, Y, W, H, 0xFFFFFFFF, 2)  # ZPixmap
    if not img:
        return False
    im = img.contents
    if im.bits_per_pixel != 32:
        x11.XFree(im.data); x11.XFree(img)
        return False
    raw = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    x11.XFree(im.data); x11.XFree(img)
    colours, light = set(), 0
    for row in range(0, H, 2):
        line = raw[row * im.bytes_per_line: row * im.bytes_per_line + W * 4]
        for i in range(0, W * 4, 8):
            c = line[i:i + 3]
            colours.add(c)
            if c[0] + c[1] + c[2] > 600:
                light += 1
    seen[:] = [len(colours), light]
    # the light page colour over most of the strip, and glyph edges in it
    return len(colours) >= 8 and light > 0.6 * (H // 2) * (W // 2)

window, lower, seen = None, 0, []
while True:
    if elapsed_ms() > deadline_ms:
        print("fail"); print("window", window, "colours and light pixels", seen, file=sys.stderr)
        break
    if window is None:
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", pid],
                             capture_output=True, text=True).stdout.split()
        if out:
            window = int(out[-1])
        else:
            lower = elapsed_ms()
            time.sleep(0.002)
            continue
    if page_shown(window):
        print(elapsed_ms(), lower); break
    lower = elapsed_ms()
    time.sleep(0.002)
EOF

# The interpreter itself, not a version manager's wrapper, whose start-up
# would delay the first poll.
python=$(python3 -c 'import sys; print(sys.executable)')
tck=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }

# One run; prints "FIRST_MS LOWER_MS PEAK_MB IDLE_PERCENT" or "fail REASON".
run_once() {
    local file=$1 env_dir=$work/env.$RANDOM$RANDOM
    mkdir -p "$env_dir/run" "$env_dir/cache/lumra" "$env_dir/home"
    chmod 700 "$env_dir/run"
    : >"$env_dir/cache/lumra/last-check"
    local t0 polled
    t0=$(date +%s%N)
    XDG_RUNTIME_DIR=$env_dir/run XDG_CACHE_HOME=$env_dir/cache HOME=$env_dir/home \
        "$lumra" "${mode_flag[@]}" "$file" >"$env_dir/log" 2>&1 &
    app_pid=$!
    polled=$("$python" "$work/first_frame.py" "$app_pid" "$t0" "${BENCH_WINDOW_DEADLINE_MS:-60000}")
    [ -n "${BENCH_WINDOW_DEBUG:-}" ] && echo "poll: $polled" >&2
    if [ "$polled" = fail ] || [ -z "$polled" ]; then
        echo "fail no-first-frame"
        if [ -n "${BENCH_WINDOW_DEBUG:-}" ]; then
            kill -0 "$app_pid" 2>/dev/null && echo "still running" >&2
            cat "$env_dir/log" >&2
        fi
        kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=
        return
    fi
    local idle_pct=-
    if [ "$idle" != 0 ]; then
        sleep 1
        local c0 c1 s0 s1
        c0=$(cpu_ticks "$app_pid"); s0=$(now_ms)
        sleep "$idle"
        c1=$(cpu_ticks "$app_pid"); s1=$(now_ms)
        [ -n "$c0" ] && [ -n "$c1" ] &&
            idle_pct=$(echo "scale=2; 100 * ($c1 - $c0) * 1000 / $tck / ($s1 - $s0)" | bc)
    fi
    local peak
    peak=$(awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$app_pid/status" 2>/dev/null)
    kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null; app_pid=
    echo "$polled ${peak:--} $idle_pct"
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)]; else print "-" }'; }

printf '%s, %d runs each, medians; idle CPU over %ss after the first frame\n' \
    "${mode_flag[*]:-viewer mode}" "$runs" "$idle"
printf '| %-22s | %10s | %20s | %14s | %16s |\n' input bytes "first frame ms" "peak VmHWM MB" \
    "idle % of a core"
printf '|%s|%s|%s|%s|%s|\n' ------------------------ ------------ ---------------------- \
    ---------------- ------------------
run_once "${files[0]}" >/dev/null
for f in "${files[@]}"; do
    results=()
    for _ in $(seq "$runs"); do results+=("$(run_once "$f")"); done
    if printf '%s\n' "${results[@]}" | grep -q '^fail'; then
        printf '| %-22s | %10s | %20s | %14s | %16s |\n' "$(basename "$f")" "$(stat -c %s "$f")" \
            "failed" - -
        continue
    fi
    first=$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)
    lower=$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)
    peak=$(printf '%s\n' "${results[@]}" | awk '{print $3}' | median)
    cpu=$(printf '%s\n' "${results[@]}" | awk '{print $4}' | median)
    printf '| %-22s | %10s | %20s | %14s | %16s |\n' "$(basename "$f")" "$(stat -c %s "$f")" \
        "$first (> $lower)" "$peak" "$cpu"
done
