#!/usr/bin/env bash
# Folder walk benchmark: a generated tree of small files in many folders
# (100,000 files in 5,000 folders by default), indexed by the real program
# into a fresh SQLite index, timed against find over the same tree:
#   (1) the first full index (/Reindex DIR),
#   (2) a reindex with nothing changed,
#   find DIR -printf '%s %T@ %p\n'  (the same facts the walk compares).
# Prints files/s of each and the ratio of (2) to the find walk; the goal is
# an unchanged reindex within 3x of find.
#
#   bench/walk_bench.sh [path/to/Lookwise56]      (FILES=... FOLDERS=... to resize)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" walk_bench) || exit 2
FILES=${FILES:-100000}
FOLDERS=${FOLDERS:-5000}

work=$(mktemp -d /tmp/lw-walk-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,runtime,data,tmp,lookwise}
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp" LOOKWISE_HOME="$work/lookwise/"
tree="$work/tree"

# Folders two levels deep (50 groups), small files of a few kinds: text and
# source files are read for their words, the others are indexed by name.
python3 - "$tree" "$FILES" "$FOLDERS" <<'PY'
import os, random, sys
root, files, folders = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(56)
words = ("report budget invoice meeting project draft summary quarter review notes letter schedule travel "
         "contract proposal design module function buffer index search folder window table column").split()
kinds = [(".txt", True), (".md", True), (".c", True), (".html", True), (".jpg", False), (".bin", False)]
per = files // folders
for f in range(folders):
    d = os.path.join(root, "g%02d" % (f % 50), "d%05d" % f)
    os.makedirs(d, exist_ok=True)
    for i in range(per + (1 if f < files % folders else 0)):
        ext, text = kinds[(f + i) % len(kinds)]
        body = " ".join(rnd.choice(words) for _ in range(rnd.randint(8, 60))) if text else os.urandom(rnd.randint(64, 900))
        with open(os.path.join(d, "file%04d%s" % (i, ext)), "wb") as out:
            out.write(body.encode() if text else body)
PY

# "wall cpu" seconds of one command (cpu: user + system, children included),
# so that a loaded machine shows in the wall time and not in the cpu time.
timed() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time "$@" </dev/null >/dev/null 2>&1; } 2>&1 ) || { echo "walk_bench: $* failed" >&2; return 1; }
  awk '{ printf "%.3f %.3f", $1, $2 + $3 }' <<<"$t"
}
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%.0f", (s > 0 ? n / s : 0) }'; }

run() {
  "$BIN" "$@" </dev/null >"$work/out.txt" 2>&1 || { echo "walk_bench: Lookwise56 $* failed:" >&2; cat "$work/out.txt" >&2; exit 1; }
}

run /Paths add "$tree"
# The cache is warm for all three walks: find once before timing anything.
find "$tree" -printf '%s %T@ %p\n' >/dev/null

t=$(timed "$BIN" /Reindex "$tree"); read -r first firstCpu <<<"$t"
t=$(timed "$BIN" /Reindex "$tree"); read -r unchanged unchangedCpu <<<"$t"
t=$(timed find "$tree" -printf '%s %T@ %p\n'); read -r findwalk findCpu <<<"$t"

# What each run recorded: (1) must have added every file, (2) nothing.
counts=$(python3 - "$LOOKWISE_HOME/LwFs40.sdf" <<'PY'
import sqlite3, sys
rows = sqlite3.connect(sys.argv[1]).execute(
    "SELECT CtFilesAdded,CtFilesModified,CtFilesDeleted FROM IndexHistory").fetchall()
print("; ".join("run %d: %d added, %d changed, %d deleted" % ((i + 1,) + r) for i, r in enumerate(rows)))
PY
)

echo "tree:               $FILES files in $FOLDERS folders"
echo "recorded:           $counts"
printf '%-20s %8s s wall %8s s cpu %10s files/s\n' "first full index:" "$first" "$firstCpu" "$(rate "$FILES" "$first")"
printf '%-20s %8s s wall %8s s cpu %10s files/s\n' "unchanged reindex:" "$unchanged" "$unchangedCpu" "$(rate "$FILES" "$unchanged")"
printf '%-20s %8s s wall %8s s cpu %10s files/s\n' "find walk:" "$findwalk" "$findCpu" "$(rate "$FILES" "$findwalk")"
awk -v u="$unchanged" -v f="$findwalk" -v uc="$unchangedCpu" -v fc="$findCpu" 'BEGIN {
  printf "unchanged reindex / find walk: %.2fx wall, %.2fx cpu (goal: within 3x)\n", u / f, (fc > 0 ? uc / fc : 0) }'
