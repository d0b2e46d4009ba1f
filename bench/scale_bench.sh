#!/usr/bin/env bash
# How Lookwise grows with the index: generated trees of N text files
# (100,000 and 1,000,000 by default; about 4.3 KB each, ten to a folder,
# words from a Zipf vocabulary of 200,000 made-up words; bench/scale_tree)
# are each indexed into a fresh SQLite index by the real program, and
#   - the first full index (/Reindex): wall and cpu time, files/s, peak
#     resident memory, index size;
#   - an unchanged reindex against find walks of the same tree;
#   - one-shot searches, whole process, 20 rows, tab-separated output
#     (hyperfine): a rare word, a frequent word, two words, a phrase, a
#     wildcard and a name pattern, with the number of rows each finds;
# are printed side by side for the sizes, with the ratio of the last size
# to the first. Goals: files/s and the reindex-to-find ratio within 10%,
# peak memory under 200 MB, no search slower by more than its result grew.
#
#   bench/scale_bench.sh [path/to/Lookwise56]
#     SIZES="N1 N2 ..."  the tree sizes (default "100000 1000000")
#     WORK=DIR    where the trees, indexes and results go (default /tmp/lw-scale)
#     RUNS=N      runs per search (default 10)
#     KEEP=1      keep the trees for the next run (else each is deleted once
#                 measured; a kept tree is not generated again)
#     SEARCH_ONLY=1  keep the indexes of the last run and time the searches only
#     WALK_ONLY=1 keep the indexes of the last run and time the unchanged
#                 reindex and the find walk only (a new binary on old indexes)
#     WALK_RUNS=N alternate runs of the unchanged reindex and find; medians
#                 are kept (default 3)
#     MAX_DB_MB=N the index's size limit in MB (default 40000)
#     REPORT_ONLY=1  print the table of the figures already in WORK
# Figures of each size are also written to WORK/result-N.txt.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" scale_bench) || exit 2
GEN=$(lw_bench_tree_generator "$BIN" scale_bench) || exit 2
SIZES=${SIZES:-"100000 1000000"}
WORK=${WORK:-/tmp/lw-scale}
RUNS=${RUNS:-10}
ROWS=20
MAX_DB_MB=${MAX_DB_MB:-40000}
WALK_RUNS=${WALK_RUNS:-3}
command -v hyperfine >/dev/null || { echo "scale_bench: hyperfine is needed (apt-get install hyperfine)" >&2; exit 2; }

# "wall_s cpu_s peak_MB" of one command and its children.
measured() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t = time.monotonic()
rc = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
wall = time.monotonic() - t
u = resource.getrusage(resource.RUSAGE_CHILDREN)
if rc != 0:
    sys.exit("scale_bench: %s failed (exit code %d)" % (" ".join(sys.argv[1:]), rc))
print("%.2f %.2f %.0f" % (wall, u.ru_utime + u.ru_stime, u.ru_maxrss / 1024))
PY
}

# The unchanged reindex and the find walk, alternately WALK_RUNS times, so
# that both read from a page cache left warm by the other; the medians of
# wall and cpu time go to the result file (a single run on a busy machine
# is as likely to show the load as the program), with the largest peak.
time_walks() {
  local i t wall cpu peak rw=() rc=() rp=() fw=() fc=()
  for ((i = 0; i < WALK_RUNS; i++)); do
    t=$(measured "$BIN" /Reindex "$tree") || exit 1
    read -r wall cpu peak <<<"$t"
    rw+=("$wall") rc+=("$cpu") rp+=("$peak")
    t=$(measured find "$tree" -printf '%s %T@ %p\n') || exit 1
    read -r wall cpu peak <<<"$t"
    fw+=("$wall") fc+=("$cpu")
  done
  echo "load_walks=$(uptime | sed 's/.*load average: //')" >>"$out"
  echo "reindex_wall=$(median "${rw[@]}") reindex_cpu=$(median "${rc[@]}") reindex_peak=$(printf '%s\n' "${rp[@]}" | sort -g | tail -1) reindex_cpu_runs=$(IFS=,; echo "${rc[*]}")" >>"$out"
  echo "find_wall=$(median "${fw[@]}") find_cpu=$(median "${fc[@]}") find_cpu_runs=$(IFS=,; echo "${fc[*]}")" >>"$out"
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

one_size() {
  local n=$1 dir="$WORK/n$1" t
  local tree="$dir/tree" run="$dir/run" out="$WORK/result-$1.txt"
  mkdir -p "$dir"
  if [ ! -f "$dir/tree.done" ]; then
    rm -rf "$tree"
    echo "scale_bench: writing $n files" >&2
    "$GEN" "$dir" "$n" >&2
    touch "$dir/tree.done"
  fi
  export HOME="$run/home" XDG_CONFIG_HOME="$run/config" XDG_RUNTIME_DIR="$run/runtime" \
    XDG_DATA_HOME="$run/data" TMPDIR="$run/tmp" LOOKWISE_HOME="$run/lookwise/"
  if [ -z "${SEARCH_ONLY:-}" ] && [ -z "${WALK_ONLY:-}" ]; then
    rm -rf "$run"
    mkdir -p "$run"/{home,config,runtime,data,tmp,lookwise}
    chmod 700 "$run/runtime"
    "$BIN" /Paths remove / </dev/null >/dev/null 2>&1 || true
    "$BIN" /Paths add "$tree" </dev/null >/dev/null
    # The default size limit of an index (4,090 MB) is below what a million
    # of these files take: the same connection with a larger limit.
    printf 'Provider=Microsoft.SQLSERVER.CE.OLEDB.4.0;Persist Security Info=False;SSCE:Max Database Size=%d;Data Source=%s;SSCE:Max Buffer Size=20000;SSCE:autoshrink threshold=100;SSCE:Flush Interval=20;SSCE:Default Lock Timeout=20000\n' \
      "$MAX_DB_MB" "$run/lookwise/LwFs40.sdf" >"$run/lookwise/Lookwise.udl"
    : >"$out"
    echo "load_before_index=$(uptime | sed 's/.*load average: //')" >>"$out"
    # The folders' entries are in the cache for every walk alike.
    find "$tree" -printf '%s %T@ %p\n' >/dev/null
    echo "scale_bench: indexing $n files" >&2
    t=$(measured "$BIN" /Reindex "$tree") || exit 1
    read -r wall cpu peak <<<"$t"
    echo "index_wall=$wall index_cpu=$cpu index_peak=$peak" >>"$out"
    echo "index_mb=$(du -sm "$run/lookwise" | cut -f1)" >>"$out"
    time_walks
  elif [ -n "${WALK_ONLY:-}" ]; then
    touch "$out"
    sed -i '/^reindex_/d; /^find_/d; /^load_walks/d; /^files=/d' "$out"
    time_walks
  else
    sed -i '/^search_/d' "$out"
  fi
  grep -q '^files=' "$out" || echo "files=$n" >>"$out"
  [ -n "${WALK_ONLY:-}" ] && return 0

  echo "scale_bench: searching $n files" >&2
  local json="$run/hyperfine.json" cls arg i=0
  while IFS=$'\t' read -r cls arg; do
    i=$((i + 1))
    local args=(/Search --max "$ROWS" --format tsv)
    if [ "$cls" = "name pattern" ]; then args+=(--name "$arg"); else args+=(--text "$arg"); fi
    # The rows found: the status line "N returned / M found ..." or "M Files ...".
    local found
    found=$("$BIN" "${args[@]}" </dev/null 2>&1 >/dev/null |
      sed -n 's/^.* \([0-9,]*\) found.*/\1/p; t; s/^\([0-9,]*\) File.*/\1/p' | tr -d , | head -1)
    local cmd
    cmd=$(printf '%q ' "$BIN" "${args[@]}")
    hyperfine -N --style none --warmup 2 --runs "$RUNS" --export-json "$json" "$cmd" >/dev/null 2>"$run/hyperfine.err" ||
      { cat "$run/hyperfine.err" >&2; exit 1; }
    python3 - "$json" "$i" "$cls" "$arg" "${found:-?}" >>"$out" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("search_%s=%s|%s|%.1f|%.1f|%s" % (sys.argv[2], sys.argv[3], sys.argv[4], r["median"] * 1000,
                                         (r["user"] + r["system"]) * 1000, sys.argv[5]))
PY
  done <"$dir/queries.txt"
  echo "load_after=$(uptime | sed 's/.*load average: //')" >>"$out"
  if [ -z "${KEEP:-}" ] && [ -z "${SEARCH_ONLY:-}" ]; then rm -rf "$tree" "$dir/tree.done"; fi
}

if [ -z "${REPORT_ONLY:-}" ]; then
  echo "machine: $(nproc) cores; load:$(uptime | sed 's/.*load average://')"
  echo "binary:  $BIN"
  for n in $SIZES; do one_size "$n"; done
fi

# Side by side, with the last size against the first.
python3 - "$WORK" $SIZES <<'PY'
import sys
work, sizes = sys.argv[1], sys.argv[2:]
res = []
for n in sizes:
    d, searches = {}, []
    for line in open("%s/result-%s.txt" % (work, n)):
        key, _, val = line.rstrip("\n").partition("=")
        if key.startswith("search_"):
            searches.append(val.split("|"))
        elif key.startswith("load"):
            d[key] = val
        else:
            for part in line.split():
                k, _, v = part.partition("=")
                d[k] = v
    d["searches"] = searches
    res.append(d)
f = lambda d, k: float(d.get(k, "nan"))
def row(label, vals, fmt="%12.1f", ratio=True):
    cells = "".join(fmt % v for v in vals)
    r = ("%10.2f" % (vals[-1] / vals[0])) if ratio and len(vals) > 1 and vals[0] else ""
    print("%-34s%s%s" % (label, cells, r))
print("\n%-34s%s%11s" % ("", "".join("%12s" % ("%dk files" % (int(n) // 1000)) for n in sizes), "last/first"))
if all("index_wall" in d for d in res):
    row("first index wall s", [f(d, "index_wall") for d in res])
    row("first index cpu s", [f(d, "index_cpu") for d in res])
    row("first index files/s (wall)", [f(d, "files") / f(d, "index_wall") for d in res], "%12.0f")
    row("first index files/s (cpu)", [f(d, "files") / f(d, "index_cpu") for d in res], "%12.0f")
    row("first index peak MB", [f(d, "index_peak") for d in res], "%12.0f")
    row("index MB", [f(d, "index_mb") for d in res], "%12.0f")
if all("reindex_wall" in d for d in res):
    row("unchanged reindex wall s", [f(d, "reindex_wall") for d in res], "%12.2f")
    row("unchanged reindex cpu s", [f(d, "reindex_cpu") for d in res], "%12.2f")
    row("unchanged reindex peak MB", [f(d, "reindex_peak") for d in res], "%12.0f")
    row("find walk wall s", [f(d, "find_wall") for d in res], "%12.2f")
    row("reindex / find (wall)", [f(d, "reindex_wall") / f(d, "find_wall") for d in res], "%12.2f")
    row("reindex / find (cpu)", [f(d, "reindex_cpu") / max(f(d, "find_cpu"), 0.01) for d in res], "%12.2f")
print("\nsearches, %d rows, median wall ms / mean cpu ms / rows found" % 20)
for i, s in enumerate(res[0]["searches"]):
    name = "%s (%s)" % (s[0], s[1])
    per = [d["searches"][i] for d in res]
    row(name[:33] + " wall", [float(p[2]) for p in per])
    row("    cpu", [float(p[3]) for p in per])
    found = [p[4] for p in per]
    print("%-34s%s%s" % ("    found", "".join("%12s" % x for x in found),
          ("%10.2f" % (float(found[-1]) / float(found[0]))) if all(x.isdigit() for x in found) and float(found[0]) else ""))
for n, d in zip(sizes, res):
    print("load at %s files: before index %s, at the walks %s, after searches %s" %
          (n, d.get("load_before_index", "?"), d.get("load_walks", "?"), d.get("load_after", "?")))
PY
