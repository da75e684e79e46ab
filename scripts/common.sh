# Sourced by run.sh and test.sh: configures and builds one build tree.  A step
# that fails names itself, after its own output, and ends the script.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

say() { echo "$(basename "$0"): $*" >&2; }
# Functions here report their own failure and exit; a failing top-level
# command is named by the trap.
trap 'say "failed (status $?): $BASH_COMMAND"' ERR

deps_prefix() {
  "$ROOT/scripts/deps.sh"
}

# configure_and_build DIR PREFIX [cmake args...] [-- targets...]
configure_and_build() {
  local dir="$1" prefix="$2"
  shift 2
  local args=() targets=()
  while [ $# -gt 0 ]; do
    if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
    args+=("$1"); shift
  done
  local gen=()
  if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then gen=(-G Ninja); fi
  mkdir -p "$dir"
  local status=0
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" -DLUMRA_DEPS_PREFIX="$prefix" "${args[@]}" \
    >"$dir/configure.log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    cat "$dir/configure.log" >&2
    say "configuring $dir failed (status $status; log: $dir/configure.log)"
    exit $status
  fi
  local tgt=()
  [ ${#targets[@]} -gt 0 ] && tgt=(--target "${targets[@]}")
  cmake --build "$dir" -j "$JOBS" "${tgt[@]}" || status=$?
  if [ $status -ne 0 ]; then
    say "building $dir failed (status $status; the compiler's messages are above)"
    exit $status
  fi
}
