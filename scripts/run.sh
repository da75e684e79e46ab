#!/usr/bin/env bash
# Builds lumra (and, the first time, its dependencies) and runs it:
#   scripts/run.sh [lumra options] [file.md ...]
set -euo pipefail
source "$(dirname "$0")/common.sh"
prefix="$(deps_prefix)"
mkdir -p "$ROOT/build"
configure_and_build "$ROOT/build" "$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- lumra >&2
exec "$ROOT/build/lumra" "$@"
