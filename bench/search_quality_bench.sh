#!/usr/bin/env bash
# Search quality and indexing cost on real documents, against a second
# desktop indexer (recollindex) and a ground truth from ripgrep:
#   * a corpus folder: a copy of /usr/share/doc (install debian-handbook and
#     texlive-latex-base-doc first: the handbook in its languages as HTML,
#     LaTeX manuals as PDF, and every package's notes),
#   * Lookwise56 /Reindex of it twice, with the default word splitting and
#     with "Unicode words", each under /usr/bin/time -v (wall time, peak
#     memory) and with the number of files whose text was read,
#   * recollindex over the same folder in the same run, timed the same way,
#   * ten queries: files found by each index against the files that
#     `rg -l -i -w` finds (without -w for Japanese, which has no word
#     boundaries), with the recall and the files found beyond the truth,
#   * the recall of the handbook's languages (its html/<language> folders)
#     for the non-ASCII queries with the option on and off.
#
#   bench/search_quality_bench.sh [path/to/Lookwise56]
#   (WORK=folder keeps the corpus and indexes; REUSE=1 with it runs only the
#   queries on the indexes a run left there; QUERIES="a b c" replaces the list)
# Needs: ripgrep, recoll (recollindex, recollq), /usr/bin/time, python3.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" search_quality_bench) || exit 2
BIN=$(readlink -f "$BIN")
for tool in rg recollindex recollq /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "search_quality_bench: $tool is missing" >&2; exit 2; }
done
QUERIES=${QUERIES:-"firewall partition iptables debconf tabular hyperref verdana système Schlüssel пакет パッケージ"}

WORK=${WORK:-$(mktemp -d /tmp/lw-quality-bench.XXXXXX)}
mkdir -p "$WORK"
corpus="$WORK/corpus"
if [ ! -d "$corpus" ]; then
  mkdir -p "$corpus"
  cp -a /usr/share/doc "$corpus/doc"
fi
echo "corpus: $corpus: $(find "$corpus" -type f | wc -l) files, $(du -sh "$corpus" | cut -f1)"

# /usr/bin/time -v's wall seconds and peak memory (MB) of its report.
time_report() {
  python3 - "$1" <<'PY'
import re, sys
t = open(sys.argv[1]).read()
wall = re.search(r"Elapsed \(wall clock\) time.*: (.*)", t).group(1).strip()
parts = [float(p) for p in wall.split(":")]
secs = sum(p * 60 ** i for i, p in enumerate(reversed(parts)))
rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", t).group(1))
cpu = sum(float(re.search(r"%s time \(seconds\): ([\d.]+)" % k, t).group(1)) for k in ("User", "System"))
print("%.1f s wall, %.1f s CPU, peak %.0f MB" % (secs, cpu, rss / 1024))
PY
}

# One Lookwise index of the corpus in its own data folder; $1 is the mode.
lookwise_index() {
  local mode=$1 home="$WORK/lw-$1"
  rm -rf "$home"
  mkdir -p "$home"/{home,config,runtime,data,tmp,lookwise}
  chmod 700 "$home/runtime"
  (
    export HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" \
      XDG_DATA_HOME="$home/data" TMPDIR="$home/tmp" LOOKWISE_HOME="$home/lookwise/"
    "$BIN" /Paths add "$corpus" </dev/null >/dev/null
    "$BIN" /Paths remove / </dev/null >/dev/null
    "$BIN" /Paths words "$mode" </dev/null >/dev/null
    /usr/bin/time -v -o "$home/time.txt" "$BIN" /Reindex </dev/null >"$home/reindex.txt" 2>&1
  )
  echo "Lookwise ($mode words): $(time_report "$home/time.txt"); $(python3 - "$home/lookwise/LwFs40.sdf" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
total = db.execute("SELECT COUNT(*) FROM Uri").fetchone()[0]
kinds = db.execute("SELECT COUNT(*) FROM Uri WHERE FtsAppID>0").fetchone()[0]
bad = db.execute("SELECT COUNT(DISTINCT C.FileID) FROM ftsWordCount_0 C, FtsWord W WHERE C.WordID=W.WordID "
                 "AND W.WordText IN (':noopen',':nodata')").fetchone()[0]
words = db.execute("SELECT COUNT(*) FROM FtsWord").fetchone()[0]
print("%d files, text read of %d (%d with a reader kind, %d of them :noopen/:nodata), %d distinct words"
      % (total, kinds - bad, kinds, bad, words))
PY
)"
}

lookwise_search() {
  local home="$WORK/lw-$1"
  HOME="$home/home" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/runtime" XDG_DATA_HOME="$home/data" \
    TMPDIR="$home/tmp" LOOKWISE_HOME="$home/lookwise/" \
    "$BIN" /Search --text "$2" --format json --max 40000 </dev/null 2>/dev/null |
    python3 -c '
import json, sys
text = sys.stdin.read()
start = text.find("[")
# The status line follows the rows.
rows = json.JSONDecoder().raw_decode(text[start:])[0] if start >= 0 else []
for r in rows:
    print(r["path"])'
}

recoll_index() {
  local conf="$WORK/recoll"
  rm -rf "$conf"
  mkdir -p "$conf"
  printf 'topdirs = %s\nloglevel = 1\n' "$corpus" >"$conf/recoll.conf"
  /usr/bin/time -v -o "$WORK/recoll-time.txt" recollindex -c "$conf" -z >"$WORK/recoll-index.txt" 2>&1 || true
  local docs
  docs=$(recollq -c "$conf" -S url -n 0-1000000 -b -q 'dir:/' 2>/dev/null | grep -c '^file://' || true)
  echo "recollindex: $(time_report "$WORK/recoll-time.txt"); $docs documents listed by recollq dir:/"
}

recoll_search() {
  recollq -c "$WORK/recoll" -n 0-1000000 -b -q "$1" 2>/dev/null | sed -n 's|^file://||p' | sed 's|#.*||' | sort -u
}

truth() {
  # Japanese is written without spaces: a word of it has no word boundary.
  if printf '%s' "$1" | python3 -c 'import sys,unicodedata; s=sys.stdin.read(); sys.exit(0 if any("CJK" in unicodedata.name(c,"") or "KATAKANA" in unicodedata.name(c,"") or "HIRAGANA" in unicodedata.name(c,"") for c in s) else 1)'; then
    rg -l -i -z --no-ignore --hidden -F -- "$1" "$corpus" | sort -u
  else
    rg -l -i -w -z --no-ignore --hidden -F -- "$1" "$corpus" | sort -u
  fi
}

echo "== Indexing (same run, same folder)"
if [ "${REUSE:-0}" = 1 ]; then
  for mode in bytes unicode; do echo "Lookwise ($mode words): $(time_report "$WORK/lw-$mode/time.txt")"; done
  echo "recollindex: $(time_report "$WORK/recoll-time.txt")"
else
  lookwise_index bytes
  lookwise_index unicode
  recoll_index
fi

echo
echo "== Queries: files found / ground truth (rg), recall, found beyond the truth"
printf '%-12s %7s | %-26s | %-26s | %-26s\n' query truth "Lookwise default" "Lookwise Unicode words" "recoll"
for q in $QUERIES; do
  truth "$q" >"$WORK/truth.txt"
  line=$(printf '%-12s %7d' "$q" "$(wc -l <"$WORK/truth.txt")")
  for who in bytes unicode recoll; do
    if [ "$who" = recoll ]; then recoll_search "$q"; else lookwise_search "$who" "$q"; fi | sort -u >"$WORK/found-$who.txt"
    cell=$(python3 - "$WORK/truth.txt" "$WORK/found-$who.txt" <<'PY'
import sys
truth = set(l.strip() for l in open(sys.argv[1]) if l.strip())
found = set(l.strip() for l in open(sys.argv[2]) if l.strip())
hit = len(truth & found)
rec = 100.0 * hit / len(truth) if truth else 100.0
print("%5d found, %5.1f%%, +%d" % (len(found), rec, len(found - truth)))
PY
)
    line+=" | $(printf '%-26s' "$cell")"
  done
  echo "$line"
done

echo
echo "== The handbook's languages: recall of the non-ASCII queries, default / Unicode words"
hb=$(find "$corpus" -type d -path '*debian-handbook/html' | head -1)
if [ -n "$hb" ]; then
  for q in $QUERIES; do
    printf '%s' "$q" | LC_ALL=C grep -q '[^ -~]' || continue
    truth "$q" | grep "^$hb/" >"$WORK/truth.txt" || true
    [ -s "$WORK/truth.txt" ] || continue
    for who in bytes unicode; do lookwise_search "$who" "$q" | grep "^$hb/" | sort -u >"$WORK/found-$who.txt" || true; done
    python3 - "$q" "$hb" "$WORK/truth.txt" "$WORK/found-bytes.txt" "$WORK/found-unicode.txt" <<'PY'
import sys, collections
q, hb = sys.argv[1], sys.argv[2]
sets = [set(l.strip() for l in open(p) if l.strip()) for p in sys.argv[3:]]
truth = sets[0]
langs = collections.defaultdict(lambda: [0, 0, 0])
for f in truth:
    lang = f[len(hb) + 1:].split("/")[0]
    langs[lang][0] += 1
    langs[lang][1] += f in sets[1]
    langs[lang][2] += f in sets[2]
print("%s: " % q + ", ".join("%s %d/%d -> %d/%d" % (l, v[1], v[0], v[2], v[0]) for l, v in sorted(langs.items())))
PY
  done
fi
echo "(work folder: $WORK)"
