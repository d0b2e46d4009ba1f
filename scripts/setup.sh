# Shared set-up of ./lookwise and ./test: installs the Debian packages that are
# missing, then configures (once) and builds incrementally. Sourced, not run.
# Build chatter goes to stderr so that the program's own output stays clean.

LW_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
LW_BUILD="${LOOKWISE_BUILD_DIR:-$LW_ROOT/build}"

lw_missing_packages() {
  local wanted
  wanted=$(grep -v '^#' "$LW_ROOT/scripts/packages.txt" | grep -v '^$')
  # One dpkg-query call for all of them keeps a warm run fast.
  dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' $wanted 2>/dev/null |
    awk '$2 == "ii" { print $1 }' | sort >"${TMPDIR:-/tmp}/lw-installed.$$"
  printf '%s\n' $wanted | sort | comm -23 - "${TMPDIR:-/tmp}/lw-installed.$$"
  rm -f "${TMPDIR:-/tmp}/lw-installed.$$"
}

lw_install_packages() {
  local missing sudo=""
  missing=$(lw_missing_packages)
  [ -z "$missing" ] && return 0
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "lookwise: installing $(echo $missing)" >&2
  $sudo apt-get update -qq >&2 || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing >&2
}

lw_build() {
  if [ ! -f "$LW_BUILD/build.ninja" ]; then
    # ccache, when a developer has it, lets fresh build folders (other work
    # trees, a clean clone) reuse what was compiled before.
    local launcher=()
    command -v ccache >/dev/null 2>&1 &&
      launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    cmake -S "$LW_ROOT" -B "$LW_BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "${launcher[@]}" "$@" >&2 || return 1
  fi
  # The build speaks only when it fails, so a warm run stays silent.
  local log="$LW_BUILD/last-build.log"
  if ! cmake --build "$LW_BUILD" ${LW_TARGET:+--target $LW_TARGET} -- -j"$(nproc)" >"$log" 2>&1; then
    cat "$log" >&2
    return 1
  fi
}
