#!/usr/bin/env bash
# What one new file costs as the index grows: the indexes that
# bench/scale_bench.sh kept (KEEP=1) are copied, and the same ADD generated
# files (20,000 by default; bench/scale_tree, in a folder of their own) are
# indexed into each copy by the real program. The cpu seconds (user+sys) of
# that /Reindex, files per cpu second and the bytes the process read and
# wrote through the kernel are printed per size, with the ratio of the last
# size to the first: a cost per file that does not grow with the index keeps
# that ratio near 1. Far quicker than a whole first index of the largest
# size, and it measures the same thing: the first index adds files to an
# index that grows under it.
#
#   bench/scale_add_bench.sh [path/to/Lookwise56]
#     WORK=DIR    where scale_bench.sh kept its trees and indexes (WORK/nN/run)
#     SIZES="N1 N2 ..."  the kept sizes to add to (default "100000 1000000")
#     ADD=N       the files added (default 20000)
#     OUT=DIR     where the copies go (default WORK/add; each copy is deleted
#                 once measured)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" scale_add_bench) || exit 2
GEN=$(lw_bench_tree_generator "$BIN" scale_add_bench) || exit 2
WORK=${WORK:-/tmp/lw-scale}
SIZES=${SIZES:-"100000 1000000"}
ADD=${ADD:-20000}
OUT=${OUT:-$WORK/add}

mkdir -p "$OUT"
if [ ! -f "$OUT/new$ADD.done" ]; then
  rm -rf "$OUT/new$ADD"
  "$GEN" "$OUT/new$ADD" "$ADD" >&2
  touch "$OUT/new$ADD.done"
fi
tree="$OUT/new$ADD/tree"

# "cpu_s peak_MB read_MB written_MB" of one command: rusage of the child and
# the rchar/wchar of its /proc/PID/io, read just before it is reaped.
measured() {
  python3 - "$@" <<'PY'
import os, resource, subprocess, sys, time
p = subprocess.Popen(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
io = {}
while True:
    try:
        with open("/proc/%d/io" % p.pid) as f:
            io = dict(line.split(": ") for line in f.read().splitlines())
    except OSError:
        pass
    try:
        pid, status, ru = os.wait4(p.pid, os.WNOHANG)
    except ChildProcessError:
        break
    if pid:
        break
    time.sleep(0.05)
if os.waitstatus_to_exitcode(status) != 0:
    sys.exit("scale_add_bench: %s failed" % " ".join(sys.argv[1:]))
print("%.2f %.0f %.0f %.0f" % (ru.ru_utime + ru.ru_stime, ru.ru_maxrss / 1024,
                               int(io.get("rchar", 0)) / 2**20, int(io.get("wchar", 0)) / 2**20))
PY
}

echo "machine: $(nproc) cores; load:$(uptime | sed 's/.*load average://')"
results=()
for n in $SIZES; do
  src="$WORK/n$n/run" run="$OUT/n$n"
  [ -f "$src/lookwise/LwFs40.sdf" ] || { echo "scale_add_bench: no kept index in $src (run scale_bench.sh with KEEP=1)" >&2; exit 2; }
  echo "scale_add_bench: copying the index of $n files" >&2
  rm -rf "$run"
  mkdir -p "$run"
  cp -a "$src/." "$run/"
  sed -i "s#Data Source=[^;]*#Data Source=$run/lookwise/LwFs40.sdf#" "$run/lookwise/Lookwise.udl"
  export HOME="$run/home" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime" \
    XDG_DATA_HOME="$run/data" TMPDIR="$run/tmp" LOOKWISE_HOME="$run/lookwise/"
  "$BIN" /Paths add "$tree" </dev/null >/dev/null
  echo "scale_add_bench: adding $ADD files to $n" >&2
  results+=("$n $(measured "$BIN" /Reindex "$tree") $(uptime | sed 's/.*load average: //; s/,.*//')")
  rm -rf "$run"
done

python3 - "$ADD" "${results[@]}" <<'PY'
import sys
add = int(sys.argv[1])
rows = [r.split() for r in sys.argv[2:]]
print("\n%-10s%10s%12s%10s%10s%12s%8s" % ("index", "cpu s", "files/cpu s", "peak MB", "read MB", "written MB", "load"))
for n, cpu, peak, rd, wr, load in rows:
    print("%-10s%10s%12.0f%10s%10s%12s%8s" % (n, cpu, add / float(cpu), peak, rd, wr, load))
if len(rows) > 1:
    print("last/first cpu s: %.2f" % (float(rows[-1][1]) / float(rows[0][1])))
PY
