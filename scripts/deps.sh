#!/usr/bin/env bash
# Makes sure everything lumra builds against is present, and prints the
# dependency prefix (empty when the system itself provides SDL3, SDL3_ttf and
# md4c at least as new as minimum-versions.txt names).  Debian 12 lacks them
# and Debian 13 has md4c 0.5.2 only, so all three are built from Debian's
# source packages (SDL3 and SDL3_ttf from Debian 13, md4c from testing, else
# unstable) into a prefix kept outside the clone and keyed by the versions.
#   scripts/deps.sh                  installs what is missing, prints the prefix
#   scripts/deps.sh --packages-only  only installs the missing Debian packages
#   scripts/deps.sh --fetch-md4c DIR only fetches md4c's tarball into DIR and
#                                    checks it
set -Eeuo pipefail

SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

SDL_VER=3.2.10+ds-1
TTF_VER=3.2.2+ds-1
MD4C_VER=0.5.3
MD4C_SHA256=bc2e3bf85e5e6235ee5246778d608048e0a572d9d84538e5ef9e7d4b59a28ad6
MD4C_SUITES="testing unstable"
KEY="sdl3-${SDL_VER}_ttf-${TTF_VER}_md4c-${MD4C_VER}"
CACHE_ROOT="${LUMRA_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumra-deps}"
PREFIX="$CACHE_ROOT/$KEY"
JOBS="${JOBS:-$(nproc)}"

log() { echo "deps: $*" >&2; }
# Steps that report their own failure end the script with exit; anything else
# that fails is named here.
trap 'log "failed (status $?): $BASH_COMMAND"' ERR

# The lines of the list files named that are neither comments nor blank.
list_entries() {
  grep -hv '^\s*#' "$@" | awk 'NF'
}

# Each file in scripts/packages lists Debian packages, one per line.
read_package_lists() {
  list_entries "$SCRIPT_DIR"/packages/*.txt | sort -u
}

# Prints the listed packages that dpkg does not have installed; dpkg-query
# exits 1 when some were never known to it, which is the normal case here.
missing_packages() {
  local wanted installed
  wanted="$(read_package_lists)"
  installed="$({ dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $wanted 2>/dev/null || true; } |
               awk '$2 == "ii" {print $1}')"
  local p
  for p in $wanted; do
    grep -qx "$p" <<<"$installed" || echo "$p"
  done
}

# logged LOG CMD...: runs CMD with its output appended to LOG; on failure
# shows the end of the log and names the command.
logged() {
  local log="$1" status=0
  shift
  "$@" >>"$log" 2>&1 || status=$?
  if [ $status -ne 0 ]; then
    tail -40 "$log" >&2
    log "failed (status $status): $* (whole log: $log)"
  fi
  return $status
}

install_debian_packages() {
  command -v dpkg-query >/dev/null || return 0
  local missing
  missing="$(missing_packages)"
  [ -z "$missing" ] && return 0
  # shellcheck disable=SC2086
  set -- $missing
  log "installing $*"
  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null ||
      { log "these Debian packages are missing and installing them needs root or sudo: $*"; exit 1; }
    sudo=(sudo)
  fi
  local apt_log
  apt_log="$(mktemp "${TMPDIR:-/tmp}/lumra-apt-XXXXXX.log")"
  logged "$apt_log" "${sudo[@]}" apt-get update -qq || exit 1
  logged "$apt_log" "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "$@" || exit 1
  rm -f "$apt_log"
}

# True when the system has each dependency at least as new as
# minimum-versions.txt asks.
system_has_deps() {
  local module version
  while read -r module version; do
    pkg-config --atleast-version="$version" "$module" 2>/dev/null || return 1
  done < <(list_entries "$SCRIPT_DIR/minimum-versions.txt")
}

# source_index WORK SUITE: writes an apt configuration that knows only
# SUITE's source packages and sets opts to the apt-get options that use it;
# the caller refreshes the index with apt-get "${opts[@]}" update.
source_index() {
  local work="$1" suite="$2"
  local lists="$work/apt-lists-$suite"
  mkdir -p "$lists/partial"
  cat >"$work/$suite.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $suite
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  opts=(-o "Dir::Etc::sourcelist=$work/$suite.sources" -o Dir::Etc::sourceparts=-
        -o "Dir::State::Lists=$lists" -o Debug::NoLocking=1)
}

# md4c_uri WORK: the URI of md4c's orig tarball of MD4C_VER in the first of
# MD4C_SUITES that carries it, or nothing.  md4c's .dsc is not served, so
# only the tarball is fetched, and its SHA256 is what vouches for it.
md4c_uri() {
  local work="$1" suite url opts=()
  for suite in $MD4C_SUITES; do
    source_index "$work" "$suite"
    # A mirror may serve these suites' index past its Valid-Until; the pinned
    # SHA256, not the index's age, vouches for the tarball.
    opts+=(-o Acquire::Check-Valid-Until=false)
    if ! apt-get "${opts[@]}" update -qq >&2; then
      log "could not read $suite's source index"
      continue
    fi
    url="$({ apt-get "${opts[@]}" source --print-uris md4c 2>/dev/null || true; } |
           { grep -o "'[^']*md4c_${MD4C_VER}.orig.tar.gz'" || true; } | tr -d "'")"
    if [ -n "$url" ]; then
      echo "$url"
      return
    fi
    log "md4c $MD4C_VER is not in $suite's source index"
  done
}

fetch_sources() {
  local work="$1" opts=()
  mkdir -p "$work/src"
  source_index "$work" trixie
  apt-get "${opts[@]}" update -qq >&2
  (cd "$work/src" && apt-get "${opts[@]}" source --download-only -qq \
      "libsdl3=$SDL_VER" "libsdl3-ttf=$TTF_VER" >&2)
  fetch_md4c "$work" "$work/src"
}

# fetch_md4c WORK DEST: md4c's orig tarball into DEST, checked by its SHA256.
fetch_md4c() {
  local work="$1" url tarball="$2/md4c_${MD4C_VER}.orig.tar.gz"
  url="$(md4c_uri "$work")"
  [ -n "$url" ] || { log "md4c $MD4C_VER is in none of the suites: $MD4C_SUITES"; exit 1; }
  curl -fsSL --retry 3 -o "$tarball" "$url"
  echo "$MD4C_SHA256  $tarball" | sha256sum -c --quiet - >&2 ||
    { log "md4c_${MD4C_VER}.orig.tar.gz from $url does not have the pinned SHA256"; exit 1; }
}

unpack() { # tarball destdir
  mkdir -p "$2"
  tar -xf "$1" -C "$2" --strip-components=1
}

cmake_build() { # srcdir builddir prefix extra-args...
  local src="$1" build="$2" prefix="$3"
  shift 3
  : >"$build.log"
  logged "$build.log" cmake -S "$src" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib -DCMAKE_PREFIX_PATH="$prefix" "$@" &&
    logged "$build.log" cmake --build "$build" -j "$JOBS" &&
    logged "$build.log" cmake --install "$build" || exit 1
}

build_prefix() {
  local work
  work="$(mktemp -d "$CACHE_ROOT/.build-XXXXXX")"
  log "building SDL3, SDL3_ttf and md4c into $PREFIX (once per machine)"
  rm -rf "$PREFIX"
  fetch_sources "$work"
  unpack "$work"/src/libsdl3_*.orig.tar.xz "$work/sdl3"
  unpack "$work"/src/libsdl3-ttf_*.orig.tar.xz "$work/sdl3-ttf"
  unpack "$work/src/md4c_${MD4C_VER}.orig.tar.gz" "$work/md4c"
  cmake_build "$work/sdl3" "$work/sdl3-build" "$PREFIX" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF
  cmake_build "$work/sdl3-ttf" "$work/ttf-build" "$PREFIX" \
    -DSDLTTF_VENDORED=OFF -DSDLTTF_HARFBUZZ=ON -DSDLTTF_PLUTOSVG=OFF -DSDLTTF_SAMPLES=OFF
  cmake_build "$work/md4c" "$work/md4c-build" "$PREFIX"
  rm -rf "$work"
  touch "$PREFIX/.complete"
}

main() {
  case "${1:-}" in
    "") ;;
    --packages-only) install_debian_packages; return ;;
    --fetch-md4c)
      [ -n "${2:-}" ] || { log "--fetch-md4c needs a directory"; exit 2; }
      local work
      mkdir -p "$2"
      work="$(mktemp -d "${TMPDIR:-/tmp}/lumra-md4c-XXXXXX")"
      local status=0
      (fetch_md4c "$work" "$2") || status=$?
      rm -rf "$work"
      return $status ;;
    *) log "unknown argument: $1 (known: --packages-only, --fetch-md4c DIR)"; exit 2 ;;
  esac
  install_debian_packages
  if [ -z "${LUMRA_BUILD_DEPS:-}" ] && system_has_deps; then
    echo ""
    return
  fi
  mkdir -p "$CACHE_ROOT"
  # Two clones building at once share one prefix; the lock makes the second wait.
  exec 9>"$CACHE_ROOT/.lock"
  flock 9
  [ -f "$PREFIX/.complete" ] || build_prefix
  flock -u 9
  echo "$PREFIX"
}

main "$@"
