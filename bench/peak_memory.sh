#!/bin/bash
# Peak memory of the whole window per byte of the file it opens, for files of
# several shapes: the figure behind kPeakBytesPerFileByte in
# document/file_read.h.  Each file opens in a fresh window under a private
# Xvfb server; once the window is idle its VmHWM is read, and in editor mode
# again after one typed key has been refreshed into the preview.  The figure
# per byte leaves out what the window holds with a one-line file.
# Run on demand, never from the tests; editor mode needs about 350 times SIZE
# of memory.
#
# Usage: bench/peak_memory.sh [-b BUILD_DIR] [-s SIZE_BYTES] [-e] [SHAPE ...]
#   -b  build tree holding lumra (default: build)
#   -s  size of each file (default 10000000)
#   -e  editor mode, with one edit
#   Shapes: prose zeros table tinytable longword list paras headings newlines
#   code emph mix (the benchmarks' generated 10 MB document, whatever SIZE);
#   all of them by default.
set -u

build=build
size=10000000
mode=()
while getopts "b:s:e" opt; do
    case $opt in
    b) build=$OPTARG ;;
    s) size=$OPTARG ;;
    e) mode=(--editor) ;;
    *) sed -n '2,16p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
shapes=("$@")
[ ${#shapes[@]} -eq 0 ] &&
    shapes=(prose zeros table tinytable longword list paras headings newlines code emph mix)

source "$(dirname "$0")/window_bench.sh"
bench_find_lumra
bench_need_tools Xvfb xdotool python3

work=$(mktemp -d /tmp/lumra-peak-memory.XXXXXX)
xvfb_pid=
app_pid=
cleanup() {
    # A window with an edit would wait on its unsaved-changes prompt.
    [ -n "$app_pid" ] && kill -9 "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Writes SHAPE of SIZE bytes to FILE.
write_shape() {
    if [ "$1" = mix ]; then
        local writer=$build/bench/common/bench_write_inputs
        [ -x "$writer" ] || { echo "no $writer; build bench_write_inputs" >&2; return 1; }
        mkdir -p "$work/std" && "$writer" "$work/std" >/dev/null && cp "$work/std/gen-10m.md" "$3"
        return
    fi
    python3 - "$@" <<'EOF'
import random, sys
shape, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(1)
words = "the quick brown fox jumps over a lazy dog while others watch from far away".split()
def repeat(unit):
    return (unit * (size // len(unit) + 1))[:size]
def prose():
    return repeat("".join(" ".join(random.choice(words) for _ in range(80)) + "\n\n"
                          for _ in range(100)))
units = {"table": "| a | b | c |\n|---|---|---|\n" + "| x | yy | z |\n" * 1000 + "\n",
         "longword": "abcdefghij" * 1000 + "\n\n", "list": "-\n", "paras": "a\n\n",
         "headings": "#\n", "newlines": "\n", "code": "`a`b", "emph": "*a*b"}
if shape == "prose": text = prose()
elif shape == "zeros": text = "\0" * size
elif shape == "tinytable": text = "|a|\n|-|\n" + repeat("|a|\n")
elif shape in units: text = repeat(units[shape])
else: sys.exit("unknown shape " + shape)
open(path, "w", newline="").write(text)
EOF
}

bench_start_xvfb 200 260

ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null; }
hwm_mb() { awk '/^VmHWM:/ { printf "%.0f", $2 / 1024 }' "/proc/$1/status"; }
# Waits until process PID has used at most 4% of a core for two seconds (the
# caret's blink costs a little).
settle() {
    local last=-1000 still=0 t
    for _ in $(seq 2400); do
        sleep 0.5
        t=$(ticks "$1") && [ -n "$t" ] || return 1
        if [ $((t - last)) -le 2 ]; then still=$((still + 1)); else still=0; fi
        last=$t
        [ $still -ge 4 ] && return 0
    done
    return 1
}

# Prints the peak MB of a window on FILE: once shown, and after an edit.
measure() {
    local env_dir=$work/env
    rm -rf "$env_dir"
    mkdir -p "$env_dir/run" "$env_dir/cache/lumra"
    chmod 700 "$env_dir/run"
    : >"$env_dir/cache/lumra/last-check"
    XDG_RUNTIME_DIR=$env_dir/run XDG_CACHE_HOME=$env_dir/cache HOME=$env_dir \
        "$lumra" "${mode[@]}" "$1" >"$env_dir/log" 2>&1 &
    app_pid=$!
    settle $app_pid || { echo "- -"; return; }
    local shown edited=- win
    shown=$(hwm_mb $app_pid)
    if [ ${#mode[@]} -gt 0 ]; then
        win=$(xdotool search --pid $app_pid 2>/dev/null | tail -1)
        timeout 5 xdotool windowfocus "$win" 2>/dev/null
        timeout 5 xdotool key --window "$win" x
        sleep 1
        settle $app_pid && edited=$(hwm_mb $app_pid)
    fi
    kill -9 $app_pid 2>/dev/null; wait $app_pid 2>/dev/null; app_pid=
    echo "$shown $edited"
}

printf '# Start\n\nOne line.\n' >"$work/one-line.md"
read -r base_shown base_edited < <(measure "$work/one-line.md")
printf '%s, one-line file: %s MB shown, %s MB after an edit\n' "${mode[*]:-viewer mode}" \
    "$base_shown" "$base_edited"
printf '| %-10s | %10s | %9s | %9s | %14s |\n' shape bytes "shown MB" "edited MB" "peak per byte"
for shape in "${shapes[@]}"; do
    file=$work/$shape.md
    write_shape "$shape" "$size" "$file" || continue
    bytes=$(stat -c %s "$file")
    read -r shown edited < <(measure "$file")
    peak=$shown base=$base_shown
    [ "$edited" != - ] && peak=$edited base=$base_edited
    per_byte=-
    [ "$peak" != - ] && per_byte=$(( (peak - base) * 1048576 / bytes ))
    printf '| %-10s | %10s | %9s | %9s | %14s |\n' "$shape" "$bytes" "$shown" "$edited" "$per_byte"
    rm -f "$file"
done
