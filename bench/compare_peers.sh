#!/usr/bin/env bash
# Lookwise against the programs a user would pick instead, in one run on
# one corpus:
#   - the first full index: Lookwise56 /Reindex against recollindex (wall
#     time, peak memory, index size); plocate's updatedb for reference;
#   - one-shot searches, whole process, median of 10 runs (hyperfine),
#     20 rows, tab-separated output:
#       socket, socket timeout, "socket timeout", sock*   against recollq
#       --name '*socket*'                                  against plocate
#     with the ratio Lookwise / peer (goals: words and phrases at most 1x
#     recollq, phrases at most 2x, name patterns at most 2x plocate;
#     the full index at most 1/5 of recollindex at under 200 MB).
#
# The corpus is a copy of /usr/include plus the Python 3 standard library
# and its site-packages, or the folder given with CORPUS=DIR. Missing peers
# (recoll, plocate, hyperfine) are installed from Debian's packages.
#
#   bench/compare_peers.sh [path/to/Lookwise56]
#     WORK=DIR   where the corpus, the indexes and the results go
#                (default /tmp/lw-peers; the corpus copy is kept between runs)
#     CORPUS=DIR index this folder instead of the copy
#     RUNS=N     runs per search (default 10)
#     SEARCH_ONLY=1  keep the indexes of the last run in WORK and time the
#                searches only (another build of Lookwise on the same index)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" compare_peers) || exit 2
BIN=$(cd "$(dirname "$BIN")" && pwd)/$(basename "$BIN")
WORK=${WORK:-/tmp/lw-peers}
RUNS=${RUNS:-10}
ROWS=20

# --- the peers ------------------------------------------------------------
need=()
command -v recollindex >/dev/null && command -v recollq >/dev/null || need+=(recollcmd)
command -v plocate >/dev/null || need+=(plocate)
command -v hyperfine >/dev/null || need+=(hyperfine)
if [ ${#need[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "compare_peers: installing ${need[*]}" >&2
  $sudo apt-get update -qq >&2 || true
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >&2
fi
UPDATEDB=$(command -v updatedb.plocate || command -v updatedb)

# --- the corpus -----------------------------------------------------------
mkdir -p "$WORK"
if [ -n "${CORPUS:-}" ]; then
  corpus=$(cd "$CORPUS" && pwd)
else
  corpus="$WORK/corpus"
  if [ ! -f "$WORK/corpus.done" ]; then
    rm -rf "$corpus"
    mkdir -p "$corpus/python"
    cp -a /usr/include "$corpus/include"
    py=$(python3 -c 'import sysconfig; print(sysconfig.get_paths()["stdlib"])')
    cp -a "$py" "$corpus/python/stdlib"
    for site in $(python3 -c 'import site; print(" ".join(site.getsitepackages()))'); do
      [ -d "$site" ] && cp -a "$site" "$corpus/python/site-$(basename "$(dirname "$site")")-$(basename "$site")"
    done
    touch "$WORK/corpus.done"
  fi
fi
files=$(find "$corpus" -type f | wc -l)
size=$(du -sm "$corpus" | cut -f1)

# Each program gets its own empty home, so nothing of the user's is read
# or changed.
run_dir="$WORK/run"
if [ -z "${SEARCH_ONLY:-}" ]; then
  rm -rf "$run_dir"
  mkdir -p "$run_dir"/{home,config,runtime,data,tmp,lookwise,recoll,plocate}
  chmod 700 "$run_dir/runtime"
  # recollindex lowers its own priority unless told not to; both indexers
  # run at the priority they were started with.
  printf 'topdirs = %s\nidxniceprio = 0\n' "$corpus" >"$run_dir/recoll/recoll.conf"
fi
export HOME="$run_dir/home" XDG_CONFIG_HOME="$run_dir/config" XDG_RUNTIME_DIR="$run_dir/runtime" \
  XDG_DATA_HOME="$run_dir/data" TMPDIR="$run_dir/tmp" LOOKWISE_HOME="$run_dir/lookwise/"

# "wall_s peak_MB" of one command (peak: the largest resident set of the
# process or of any of its children).
measured() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys, time
t = time.monotonic()
rc = subprocess.run(sys.argv[1:], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
wall = time.monotonic() - t
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
if rc != 0:
    sys.exit("compare_peers: %s failed (exit code %d)" % (" ".join(sys.argv[1:]), rc))
print("%.2f %.0f" % (wall, peak))
PY
}

echo "machine: $(nproc) cores; load:$(uptime | sed 's/.*load average://')"
echo "corpus:  $corpus ($files files, $size MB)"
echo "binary:  $BIN"
echo
if [ -z "${SEARCH_ONLY:-}" ]; then
  "$BIN" /Paths remove / </dev/null >/dev/null 2>&1 || true
  "$BIN" /Paths add "$corpus" </dev/null >/dev/null
  # Every indexer starts with the corpus in the page cache.
  find "$corpus" -type f -exec cat {} + >/dev/null
  read -r lw_wall lw_peak <<<"$(measured "$BIN" /Reindex "$corpus")"
  read -r rc_wall rc_peak <<<"$(measured recollindex -c "$run_dir/recoll" -z)"
  read -r pl_wall pl_peak <<<"$(measured "$UPDATEDB" -l 0 -U "$corpus" -o "$run_dir/plocate/db")"
  lw_size=$(du -sm "$run_dir/lookwise" | cut -f1)
  rc_size=$(du -sm "$run_dir/recoll" | cut -f1)

  printf '%-22s %10s %10s %10s\n' "first full index" "wall s" "peak MB" "index MB"
  printf '%-22s %10s %10s %10s\n' "Lookwise56 /Reindex" "$lw_wall" "$lw_peak" "$lw_size"
  printf '%-22s %10s %10s %10s\n' "recollindex" "$rc_wall" "$rc_peak" "$rc_size"
  printf '%-22s %10s %10s %10s\n' "updatedb (plocate)" "$pl_wall" "$pl_peak" "-"
  awk -v a="$lw_wall" -v b="$rc_wall" 'BEGIN { printf "Lookwise / recollindex wall time: %.2f (goal: at most 0.20)\n\n", a / b }'
fi

# --- the searches ---------------------------------------------------------
# name | Lookwise arguments | peer command (each a shell-word list for
# hyperfine, which runs them without a shell).
L="$BIN /Search --max $ROWS --format tsv"
R="recollq -c $run_dir/recoll -n $ROWS"
P="plocate -d $run_dir/plocate/db -l $ROWS"
searches=(
  "socket|$L --text socket|$R socket"
  "socket timeout|$L --text 'socket timeout'|$R 'socket timeout'"
  "\"socket timeout\"|$L --text '\"socket timeout\"'|$R '\"socket timeout\"'"
  "sock*|$L --text 'sock*'|$R 'sock*'"
  "--name '*socket*'|$L --name '*socket*'|$P socket"
  "no such word|$L --text zzqxnotaword|$R zzqxnotaword"
  "Lookwise56 /?|$BIN /?|true"
)
# Wall: median of the runs; cpu: mean user + system time, which a busy
# machine disturbs less than the wall time.
printf '%-20s %12s %12s %8s %10s %10s %8s\n' "search" "Lookwise ms" "peer ms" "ratio" "cpu ms" "peer cpu" "ratio"
for s in "${searches[@]}"; do
  IFS='|' read -r name lw peer <<<"$s"
  json="$run_dir/hyperfine.json"
  hyperfine -N --style none --warmup 2 --runs "$RUNS" --export-json "$json" -n lookwise "$lw" -n peer "$peer" \
    >/dev/null 2>"$run_dir/hyperfine.err" || { cat "$run_dir/hyperfine.err" >&2; exit 1; }
  python3 - "$json" "$name" "${peer%% *}" <<'PY'
import json, sys
res = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
wall = {k: x["median"] * 1000 for k, x in res.items()}
cpu = {k: (x["user"] + x["system"]) * 1000 for k, x in res.items()}
ratio = lambda a, b: a / b if b > 0 else 0
print("%-20s %12.1f %12.1f %8.2f %10.1f %10.1f %8.2f   (%s)" % (
    sys.argv[2], wall["lookwise"], wall["peer"], ratio(wall["lookwise"], wall["peer"]),
    cpu["lookwise"], cpu["peer"], ratio(cpu["lookwise"], cpu["peer"]), sys.argv[3]))
PY
done
