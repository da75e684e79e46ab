#!/bin/bash
# CPU time and peak memory of the whole window on inputs whose cost could
# outgrow their size, beside prose as the yardstick, each at two sizes so
# that growth shows as a ratio: a paragraph of many links, one reference
# definition used on many lines, a long link target over many spans, many
# open inline tags followed by many lines, and rows that md4c pads to a
# wide header.  Each file opens in viewer mode in a fresh window under a
# private Xvfb server; the CPU seconds until the window is idle and its
# VmHWM are read then, less what a window on a one-line file takes.
# Printed per input and size: CPU ms per MB and its ratio to prose's at the
# same size, peak bytes per input byte, the growth of that figure from the
# smaller size to the larger, and the estimate that decides whether a file
# may be opened (document/peak_estimate.h) over the measured peak; for the
# padded rows also peak bytes per table cell (rows times columns).
# The inputs are bench/peak_memory.sh's shapes of the same names, which
# that bench also measures in the editor.
# Run on demand, never from the tests.
#
# With -p the windows give way to bench/render/costly_layout_bench, which
# times md4c's parse, lumra's parse and the layout at the window's width in
# one process, as CPU ms per MB beside prose's; with -i it counts their
# instructions under callgrind instead, which a busy machine does not
# disturb.
#
# Usage: bench/costly_inputs.sh [-b BUILD_DIR] [-s SIZES] [-r RUNS] [-t SECONDS] [-m MB] [-p | -i] [INPUT ...]
#   -b  build tree holding lumra and bench_peak_estimate (default: build)
#   -r  windows per file, the least CPU and peak are taken (default 3; one
#       when the first takes over 20 s)
#   -s  the two sizes in bytes (default "1000000 4000000")
#   -t  seconds a window may take to become idle (default 600)
#   -m  the address space a window may take, in MB (default 6000)
#   -p  parse and layout in process instead of windows
#   -i  instructions per byte of md4c, lumra's parse and the layout (valgrind)
#   Inputs: prose links refs target opentags htmltags padded; all by default.
set -u

build=build
sizes=(1000000 4000000)
limit=600
vmem_mb=6000
runs=3
in_process=
instructions=
while getopts "b:s:r:t:m:pi" opt; do
    case $opt in
    b) build=$OPTARG ;;
    s) read -r -a sizes <<<"$OPTARG" ;;
    r) runs=$OPTARG ;;
    t) limit=$OPTARG ;;
    m) vmem_mb=$OPTARG ;;
    p) in_process=1 ;;
    i) in_process=1 instructions=1 ;;
    *) sed -n '2,34p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
inputs=("$@")
[ ${#inputs[@]} -eq 0 ] && inputs=(prose links refs target opentags htmltags padded)

source "$(dirname "$0")/window_bench.sh"
if [ -n "$in_process" ]; then
    case $build in /*) ;; *) build=$bench_root/$build ;; esac
    in_process_bench=$build/bench/render/costly_layout_bench
    [ -x "$in_process_bench" ] || { echo "no $in_process_bench; build costly_layout_bench" >&2; exit 1; }
else
    bench_find_lumra
    bench_need_tools Xvfb xdotool
fi
bench_need_tools python3
[ -n "$instructions" ] && bench_need_tools valgrind callgrind_annotate
estimator=$build/bench/document/bench_peak_estimate
[ -x "$estimator" ] || { echo "no $estimator; build bench_peak_estimate" >&2; exit 1; }
bench_vmem_kb=$((vmem_mb * 1024))

bench_make_work lumra-costly-inputs

# Writes INPUT of SIZE bytes to FILE, as bench/peak_memory.sh writes its
# shape of that name, and prints its table cells (0 for inputs without a
# table): the header's 128 columns on each row, the header's too.
write_input() {
    mkdir -p "$work/input" &&
        "$bench_root/bench/peak_memory.sh" -b "$build" -s "$2" -w "$work/input" "$1" >/dev/null &&
        mv "$work/input/$1.md" "$3" || return 1
    if [ "$1" = padded ]; then echo $((128 * ($(grep -c '^x$' "$3") + 1))); else echo 0; fi
}

# Prints "TICKS PEAK_KB" of a window on FILE once it is idle, ">Ns" when
# it did not become idle within -t seconds, ">MB" when it ran out of the address
# space -m allows, "refused" when the estimate turned the file down, or
# "failed" when the window ended.
measure() {
    local env_dir=$work/env result=">${limit}s"
    bench_open "$env_dir" "$1"
    if settle $app_pid "$limit"; then
        result="$(ticks $app_pid) $(hwm_kb $app_pid)"
    fi
    grep -q "Failed to parse" "$env_dir/log" && result=refused
    # Short of the address space -m allows.
    grep -q "Failed to parse.*out of memory" "$env_dir/log" && result=">${vmem_mb}MB"
    kill -0 $app_pid 2>/dev/null || result=failed
    kill -9 $app_pid 2>/dev/null; wait $app_pid 2>/dev/null; app_pid=
    echo "$result"
}

# Prints "bytes md4c parse layout" for FILE as millions of instructions:
# md4c's own (its parse less lumra's callbacks), lumra's parse with md4c's
# and the layout, from one run under callgrind.
count_instructions() {
    local out=$work/callgrind.out
    valgrind --tool=callgrind --callgrind-out-file="$out" \
        "$in_process_bench" --only layout "$1" >/dev/null 2>&1 || return
    callgrind_annotate --inclusive=yes --auto=no --threshold=100 "$out" 2>/dev/null |
        awk -v bytes="$(stat -c %s "$1")" '
        # Sorted by count, so the first line naming a function is its whole.
        { gsub(",", "", $1) }
        !parse && /MarkdownParser::parse\(/ { parse = $1 }
        !md && /\?\?\?:md_parse / { md = $1 }
        !layout && /Renderer::layout\(int\)/ { layout = $1 }
        match($0, /Guarded<&lumra::on_[a-z_]+>/) {
            name = substr($0, RSTART, RLENGTH)
            if (!(name in seen)) { seen[name] = 1; callbacks += $1 }
        }
        END { printf "%d %.3f %.3f %.3f\n", bytes, (md - callbacks) / 1e6, parse / 1e6, layout / 1e6 }'
    rm -f "$out"
}

# Prints the in-process table: CPU ms (or millions of instructions) per
# MB of md4c alone, of lumra's parse (md4c included), of the layout and of
# both, and the total's ratio to prose's at the same size.
in_process_table() {
    local unit=ms
    [ -n "$instructions" ] && unit=Mi
    printf '| input    |      bytes | md4c %s/MB | parse %s/MB | layout %s/MB | total %s/MB | / prose |\n' \
        $unit $unit $unit $unit
    printf '|----------|-----------:|-----------:|------------:|-------------:|------------:|--------:|\n'
    local input size file bytes md4c parse layout
    declare -A prose_total
    for input in "${inputs[@]}"; do
        for size in "${sizes[@]}"; do
            file=$work/$input.md
            write_input "$input" "$size" "$file" >/dev/null || continue
            if [ -n "$instructions" ]; then
                read -r bytes md4c parse layout < <(count_instructions "$file")
            else
                read -r bytes md4c parse layout < <("$in_process_bench" --runs "$runs" "$file")
            fi
            rm -f "$file"
            [ -n "$layout" ] || { printf '| %-8s | %10s | failed\n' "$input" "$size"; continue; }
            [ "$input" = prose ] && prose_total[$size]=$(awk -v n=$bytes -v p=$parse -v l=$layout \
                'BEGIN { printf "%.3f", (p + l) / (n / 1e6) }')
            awk -v name=$input -v n=$bytes -v m=$md4c -v p=$parse -v l=$layout \
                -v prose="${prose_total[$size]:-}" 'BEGIN {
                mb = n / 1e6; total = (p + l) / mb
                ratio = prose > 0 ? sprintf("%.2f", total / prose) : "-"
                printf "| %-8s | %10d | %10.1f | %11.1f | %12.1f | %11.1f | %7s |\n",
                       name, n, m / mb, p / mb, l / mb, total, ratio
            }'
        done
    done
}
if [ -n "$in_process" ]; then
    in_process_table
    exit 0
fi

bench_start_xvfb 261 320
# One shader cache for every window, as a user's machine keeps one.
export MESA_SHADER_CACHE_DIR=$work/mesa-cache
hz=$(getconf CLK_TCK)
printf '# Start\n\nOne line.\n' >"$work/one-line.md"
# Prints the least "TICKS PEAK_KB" of -r windows on FILE, or what the
# first one that gave no reading printed.
least_of_runs() {
    local best_t= best_kb= t kb
    for _ in $(seq "$runs"); do
        read -r t kb < <(measure "$1")
        [[ $t =~ ^[0-9]+$ ]] || { echo "$t"; return; }
        [ -z "$best_t" ] || [ "$t" -lt "$best_t" ] && best_t=$t
        [ -z "$best_kb" ] || [ "$kb" -lt "$best_kb" ] && best_kb=$kb
        [ "$t" -gt $((20 * hz)) ] && break
    done
    echo "$best_t $best_kb"
}

# A window more than -r, since the first only fills the shader cache.
measure "$work/one-line.md" >/dev/null
read -r base_ticks base_kb < <(least_of_runs "$work/one-line.md")
printf 'one-line file: %s ms CPU, %s MB\n' "$((base_ticks * 1000 / hz))" "$((base_kb / 1024))"
printf '| input    |      bytes |  CPU ms |  ms/MB | / prose |  peak MB | B/byte | growth | est/meas | B/cell |\n'
printf '|----------|-----------:|--------:|-------:|--------:|---------:|-------:|-------:|---------:|-------:|\n'
declare -A prose_ms_per_mb
for input in "${inputs[@]}"; do
    first_per_byte=
    for size in "${sizes[@]}"; do
        file=$work/$input.md
        cells=$(write_input "$input" "$size" "$file") || continue
        bytes=$(stat -c %s "$file")
        read -r est_viewer _ < <("$estimator" "$file")
        read -r t kb < <(least_of_runs "$file")
        if ! [[ $t =~ ^[0-9]+$ ]]; then
            printf '| %-8s | %10s | %7s |      - |       - |        - |      - |      - |        - |      - |\n' \
                "$input" "$bytes" "$t"
            rm -f "$file"
            continue
        fi
        [ "$input" = prose ] && prose_ms_per_mb[$size]=$(awk -v t=$t -v b=$base_ticks -v hz=$hz \
            -v n=$bytes 'BEGIN { printf "%.3f", (t - b) * 1000 / hz / (n / 1e6) }')
        line=$(awk -v t=$t -v b=$base_ticks -v hz=$hz -v n=$bytes -v kb=$kb -v bkb=$base_kb \
            -v e=$est_viewer -v p="${prose_ms_per_mb[$size]:-}" -v first="$first_per_byte" \
            -v cells=$cells -v name=$input '
            BEGIN {
                ms = (t - b) * 1000 / hz; per_mb = ms / (n / 1e6)
                d = (kb - bkb) * 1024; per_byte = d / n
                ratio = p > 0 ? sprintf("%.2f", per_mb / p) : "-"
                growth = first > 0 ? sprintf("%.2f", per_byte / first) : "-"
                est = d > 0 ? sprintf("%.2f", e / d) : "-"
                cell = cells > 0 ? sprintf("%.1f", d / cells) : "-"
                printf "| %-8s | %10d | %7.0f | %6.0f | %7s | %8.1f | %6.1f | %6s | %8s | %6s |\n",
                       name, n, ms, per_mb, ratio, kb / 1024, per_byte, growth, est, cell
                printf "%f\n", per_byte
            }')
        echo "$line" | head -1
        [ -z "$first_per_byte" ] && first_per_byte=$(echo "$line" | tail -1)
        rm -f "$file"
    done
done
