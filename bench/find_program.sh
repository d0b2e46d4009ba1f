# Sourced by the benchmark scripts: finds the Lookwise56 to measure, the path
# given first, else the one the usual build folders hold.
# lw_bench_program GIVEN SCRIPT-NAME prints the program's path, or says why
# there is none (on stderr) and fails.
lw_bench_program() {
  local given=$1 name=$2 here b
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if [ -z "$given" ]; then
    for b in "$here/../build/app/Lookwise56" "$here"/../build-*/app/Lookwise56; do
      if [ -x "$b" ]; then given=$b; break; fi
    done
  fi
  [ -x "$given" ] || { echo "$name: no Lookwise56 found; give its path" >&2; return 1; }
  printf '%s\n' "$given"
}
