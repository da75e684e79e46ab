#!/usr/bin/env bash
# Builds lumra with its dependencies twice, normally and with AddressSanitizer
# and UndefinedBehaviorSanitizer (clang, with the fuzz targets), and runs
# every test in both builds.
set -euo pipefail
source "$(dirname "$0")/common.sh"
prefix="$(deps_prefix)"

configure_and_build "$ROOT/build" "$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo
configure_and_build "$ROOT/build-asan" "$prefix" -DCMAKE_BUILD_TYPE=Debug \
  -DLUMRA_SANITIZE=ON -DLUMRA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++

failed=()
for dir in build build-asan; do
  echo "== tests in $dir"
  ctest --test-dir "$ROOT/$dir" -j "$JOBS" --output-on-failure --timeout 600 || failed+=("$dir")
done
if [ ${#failed[@]} -gt 0 ]; then
  say "tests failed in ${failed[*]} (the failing tests and their output are listed above)"
  exit 1
fi
