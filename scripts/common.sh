# Sourced by run.sh and test.sh: configures and builds one build tree.
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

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
  cmake -S "$ROOT" -B "$dir" "${gen[@]}" -DLUMRA_DEPS_PREFIX="$prefix" "${args[@]}" >"$dir/configure.log" 2>&1 ||
    { cat "$dir/configure.log"; return 1; }
  local tgt=()
  [ ${#targets[@]} -gt 0 ] && tgt=(--target "${targets[@]}")
  cmake --build "$dir" -j "$JOBS" "${tgt[@]}"
}
