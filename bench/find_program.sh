# Sourced by the benchmark scripts: finds the Lookwise56 to measure, the path
# given first, else the one the usual build folders hold.
# lw_bench_program GIVEN SCRIPT-NAME prints the program's absolute path, or
# says why there is none (on stderr) and fails.
lw_bench_program() {
  local given=$1 name=$2 here b
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  if [ -z "$given" ]; then
    for b in "$here/../build/app/Lookwise56" "$here"/../build-*/app/Lookwise56; do
      if [ -x "$b" ]; then given=$b; break; fi
    done
  fi
  [ -x "$given" ] || { echo "$name: no Lookwise56 found; give its path" >&2; return 1; }
  printf '%s/%s\n' "$(cd "$(dirname "$given")" && pwd)" "$(basename "$given")"
}

# lw_bench_tree_generator PROGRAM SCRIPT-NAME prints the path of the tree
# generator (bench/scale_tree) of the build that PROGRAM comes from, or says
# why there is none and fails.
lw_bench_tree_generator() {
  local gen
  gen=$(dirname "$1")/../bench/scale_tree
  [ -x "$gen" ] || { echo "$2: $gen not found; build the target scale_tree" >&2; return 1; }
  printf '%s\n' "$gen"
}
