#!/bin/bash
# Peak memory of the whole window per byte of the file it opens, for files of
# several shapes, beside the estimate that decides whether a file may be
# opened (document/peak_estimate.h): the measurements its coefficients are
# fitted to.  Each file opens in a fresh window under a private Xvfb server;
# once the window is idle its VmHWM is read, and in editor mode again after
# one typed key has been refreshed into the preview.  The figure per byte
# leaves out what the window holds with a one-line file, and so does the
# estimate, whose ratio to the measured peak is printed per shape and mode
# ("-" where the file costs nothing above the empty window): at least 1 for
# every shape, at most 2 for prose.
# Run on demand, never from the tests; editor mode needs up to 400 times SIZE
# of memory.
#
# Usage: bench/peak_memory.sh [-b BUILD_DIR] [-s SIZE_BYTES] [-e | -v] [-w DIR] [-d DATA]
#                             [SHAPE ...]
#   -b  build tree holding lumra and bench_peak_estimate (default: build)
#   -s  size of each file (default 10000000)
#   -e  editor mode only, with one edit; -v viewer mode only (default: both)
#   -w  only write the shapes' files into directory DIR, measuring nothing
#   -d  also append each measurement to file DATA as a line "SHAPE MODE BYTES
#       PEAK_BYTES", the peak above the one-line file's: what
#       bench/fit_peak_estimate.py fits the estimate's costs to
#   Shapes: prose table letters codeblock items list tinytable paras titles
#   headings spans emph code newlines returns quotes ordered links html
#   longword oneword cjk zeros rules (lines of "---") setext ("a" and "="
#   lines) equals (lines of "===") widetable (50 columns of one word each,
#   no blanks) nested (lines of eight list markers) quoted (lines of three
#   quote markers) mixed (lines of "1. - > a") mix (the benchmarks'
#   generated document); all by default.
#   Also, not by default, bench/costly_inputs.sh's inputs: refs (one
#   reference definition used on every line) target (a long link target over
#   many spans) opentags htmltags (open inline tags, then lines of text)
#   padded (rows of one letter under a 128-column header).
set -u

build=build
size=10000000
modes=(viewer editor)
write_to=
data=
while getopts "b:s:evw:d:" opt; do
    case $opt in
    b) build=$OPTARG ;;
    s) size=$OPTARG ;;
    e) modes=(editor) ;;
    v) modes=(viewer) ;;
    w) write_to=$OPTARG ;;
    d) data=$OPTARG ;;
    *) sed -n '2,34p' "$0"; exit 2 ;;
    esac
done
shift $((OPTIND - 1))
shapes=("$@")
[ ${#shapes[@]} -eq 0 ] &&
    shapes=(prose table letters codeblock items list tinytable paras titles headings spans emph
            code newlines returns quotes ordered links html longword oneword cjk zeros rules
            setext equals widetable nested quoted mixed mix)

source "$(dirname "$0")/window_bench.sh"
bench_find_lumra
bench_need_tools Xvfb xdotool python3
estimator=$build/bench/document/bench_peak_estimate
[ -x "$estimator" ] || { echo "no $estimator; build bench_peak_estimate" >&2; exit 1; }

bench_make_work lumra-peak-memory

# Writes SHAPE of SIZE bytes to FILE.
write_shape() {
    if [ "$1" = mix ]; then
        local writer=$build/bench/common/bench_write_inputs
        [ -x "$writer" ] || { echo "no $writer; build bench_write_inputs" >&2; return 1; }
        "$writer" --generated "$2" "$3" >/dev/null
        return
    fi
    python3 - "$@" <<'EOF'
import random, sys
shape, size, path = sys.argv[1], int(sys.argv[2]), sys.argv[3]
random.seed(1)
words = "the quick brown fox jumps over a lazy dog while others watch from far away".split()
def repeat(unit, size=size):
    return (unit * (size // len(unit) + 1))[:size]
def prose():
    return repeat("".join(" ".join(random.choice(words) for _ in range(80)) + "\n\n"
                          for _ in range(100)))
cjk = "我们在这里写一些没有空格的中文句子，看看它们需要多少内存。"
code = ("def scale(values, factor=2):\n    # every value times the factor\n"
        "    return [v * factor for v in values if v is not None]\n\n"
        "print(scale([1, 2, 3]))\n")
units = {"table": "| a | b | c |\n|---|---|---|\n" + "| x | yy | z |\n" * 1000 + "\n",
         "letters": "a\n", "items": "- a\n", "list": "-\n", "paras": "a\n\n",
         "titles": "# word\n", "headings": "#\n", "newlines": "\n", "returns": "a\r",
         "spans": "some *emphasis* and `code` with **strong** text\n",
         "emph": "*a*b", "code": "`a`b", "quotes": "> a\n>\n", "ordered": "1. a\n",
         "links": "[a](b) [c](d)\n", "html": "<b>a</b> <i>b</i>\n",
         "longword": "abcdefghij" * 1000 + "\n\n", "cjk": cjk * 4 + "\n" + cjk * 4 + "\n\n",
         "rules": "---\n", "setext": "a\n=\n", "equals": "===\n",
         "nested": "- - - - - - - - a\n", "quoted": "> > > a\n", "mixed": "1. - > a\n"}
def pad(text):
    return text + "\n" * (size - len(text))
def row(cells):
    return "|" + "|".join(cells) + "|\n"
if shape == "prose": text = prose()
elif shape == "zeros": text = "\0" * size
elif shape == "oneword": text = "x" * size
elif shape == "tinytable": text = "|a|\n|-|\n" + repeat("|a|\n", size - 8)
elif shape == "widetable":
    text = row(random.choice(words) for _ in range(50)) + row(["---"] * 50)
    text += repeat(row(random.choice(words) for _ in range(50)), size - len(text))
elif shape == "refs":
    text = pad("[x]: " + "x" * (size // 5) + "\n\n" + "[x]\n" * ((size * 4 // 5 - 8) // 4))
elif shape == "target":
    m = (size - 5) // 5
    text = pad("[" + "*a* " * m + "](" + "u" * m + ")\n")
elif shape == "opentags":
    k = (size - 3) // 5
    text = pad("x " + "<a>" * k + "\n" + "y\n" * k)
elif shape == "htmltags":
    k = (size - 8) // 9
    text = pad("<div>x " + "<a>" * k + "\n" + "y<br>\n" * k)
elif shape == "padded":
    header = row(["a"] * 128) + row(["-"] * 128)
    text = pad(header + "x\n" * ((size - len(header)) // 2))
elif shape == "codeblock": text = "```\n" + repeat(code, size - 9) + "\n```\n"
elif shape in units: text = repeat(units[shape])
else: sys.exit("unknown shape " + shape)
# Cut to SIZE bytes, whole characters only.
open(path, "wb").write(text.encode()[:size].decode(errors="ignore").encode())
EOF
}

if [ -n "$write_to" ]; then
    for shape in "${shapes[@]}"; do
        write_shape "$shape" "$size" "$write_to/$shape.md" && echo "$write_to/$shape.md"
    done
    exit 0
fi

bench_start_xvfb 200 260

# Prints the peak kB of a window on FILE in MODE (viewer: once shown; editor:
# after an edit), or - when the window did not settle.
measure() {
    local env_dir=$work/env flags=()
    [ "$2" = editor ] && flags=(--editor)
    bench_open "$env_dir" "$1" "${flags[@]}"
    local peak=- win
    if settle $app_pid; then
        peak=$(hwm_kb $app_pid)
        if [ "$2" = editor ]; then
            win=$(xdotool search --pid $app_pid 2>/dev/null | tail -1)
            timeout 5 xdotool windowfocus "$win" 2>/dev/null
            timeout 5 xdotool key --window "$win" x
            sleep 1
            settle $app_pid && peak=$(hwm_kb $app_pid) || peak=-
        fi
    fi
    grep -q "Failed to parse" "$env_dir/log" && peak=refused
    kill -9 $app_pid 2>/dev/null; wait $app_pid 2>/dev/null; app_pid=
    echo "$peak"
}

printf '# Start\n\nOne line.\n' >"$work/one-line.md"
declare -A base
for mode in "${modes[@]}"; do
    base[$mode]=$(measure "$work/one-line.md" "$mode")
    printf '%s mode, one-line file: %s MB\n' "$mode" "$(( ${base[$mode]} / 1024 ))"
done
header="| shape      |      bytes |"
rule="|------------|-----------:|"
for mode in "${modes[@]}"; do
    header+=$(printf ' %9s | %8s | %8s |' "$mode MB" "per byte" "est/meas")
    rule+="----------:|---------:|---------:|"
done
echo "$header"
echo "$rule"
for shape in "${shapes[@]}"; do
    file=$work/$shape.md
    write_shape "$shape" "$size" "$file" || continue
    bytes=$(stat -c %s "$file")
    read -r est_viewer est_editor < <("$estimator" "$file")
    declare -A est=([viewer]=$est_viewer [editor]=$est_editor)
    line=$(printf '| %-10s | %10s |' "$shape" "$bytes")
    for mode in "${modes[@]}"; do
        peak=$(measure "$file" "$mode")
        if [[ $peak =~ ^[0-9]+$ ]]; then
            line+=$(awk -v p="$peak" -v b="${base[$mode]}" -v n="$bytes" -v e="${est[$mode]}" \
                'BEGIN { d = (p - b) * 1024; r = d > 0 ? sprintf("%.2f", e / d) : "-"
                         printf " %9.0f | %8.1f | %8s |", p / 1024, d / n, r }')
            [ -n "$data" ] && echo "$shape $mode $bytes $(( (peak - ${base[$mode]}) * 1024 ))" >>"$data"
        else
            line+=$(printf ' %9s | %8s | %8s |' "$peak" - -)
        fi
    done
    echo "$line"
    rm -f "$file"
done
