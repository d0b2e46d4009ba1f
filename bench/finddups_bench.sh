#!/usr/bin/env bash
# Duplicate finder and checksum benchmark.
#   (1) /FindDups against `jdupes -r` and `rmlint` on one generated tree
#       (FILES files, 50,000 by default, in 500 folders; about 10% are
#       copies, some renamed, some in other folders, besides files of equal
#       size with a different head or a different tail), each run twice, the
#       better wall time kept; the groups each finds are compared as sets.
#       Goal: /FindDups at most 1.0x the faster of the two.
#   (2) the checksum of a 1 GB file with MD4 and SHA2-256 against `rhash`.
#       Goal: at least 0.9x rhash's speed.
# jdupes, rmlint and rhash are installed with apt for this script only; the
# program does not need them.
#
#   bench/finddups_bench.sh [path/to/Lookwise56]   (FILES=... HASH_MB=... to resize)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" finddups_bench) || exit 2
FILES=${FILES:-50000}
HASH_MB=${HASH_MB:-1024}

missing=()
for tool in jdupes rmlint rhash; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

work=$(mktemp -d /tmp/lw-dups-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"/{home,config,runtime,data,tmp,lookwise,out}
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" \
  XDG_DATA_HOME="$work/data" TMPDIR="$work/tmp" LOOKWISE_HOME="$work/lookwise/"
tree="$work/tree"

python3 - "$tree" "$FILES" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
rnd = random.Random(21)
folders = max(1, files // 100)
def size():
    # log-uniform from 64 bytes to 64 KB, a few larger files
    if rnd.random() < 0.002:
        return rnd.randint(1 << 20, 4 << 20)
    return int(64 * (1024 ** rnd.random()))
originals = []
n = 0
while n < files:
    d = os.path.join(root, "g%02d" % (n % 20), "d%04d" % rnd.randrange(folders))
    os.makedirs(d, exist_ok=True)
    r = rnd.random()
    if originals and r < 0.10:
        # a copy: same name in another folder, or renamed
        src_path, body = rnd.choice(originals)
        name = os.path.basename(src_path) if rnd.random() < 0.5 else "renamed%06d.bin" % n
    elif originals and r < 0.13:
        # equal size, different content: at the head or only at the tail
        _, src = rnd.choice(originals)
        body = bytearray(src)
        at = 0 if rnd.random() < 0.5 else len(body) - 1
        body[at] ^= 0xFF
        body = bytes(body)
        name = "near%06d.bin" % n
    else:
        body = os.urandom(size())
        name = "file%06d.bin" % n
    path = os.path.join(d, name)
    if os.path.exists(path):
        continue
    with open(path, "wb") as out:
        out.write(body)
    if r >= 0.13 and len(originals) < 20000:
        originals.append((path, body))
    n += 1
PY
echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sh "$tree" | cut -f1)" >&2

# Best wall time of two runs of a command and the cpu time (user + system)
# of that run ("wall cpu" seconds); its output in $1. On a loaded machine
# the cpu time is the steadier figure.
best() {
  local out=$1; shift
  local b="" bc=""
  for _ in 1 2; do
    local TIMEFORMAT='%R %U %S' t
    t=$( { time "$@" >"$out" 2>"$out.err" </dev/null; } 2>&1 ) ||
      { echo "finddups_bench: $* failed" >&2; cat "$out.err" >&2; return 1; }
    local w c
    w=$(awk '{ printf "%.3f", $1 }' <<<"$t"); c=$(awk '{ printf "%.3f", $2 + $3 }' <<<"$t")
    if [ -z "$b" ] || awk -v t="$w" -v b="$b" 'BEGIN { exit !(t < b) }'; then b=$w; bc=$c; fi
  done
  echo "$b $bc"
}

# Groups as sorted lines "path<TAB>path...", one per group, sorted.
groups_from_blocks() {  # fdupes-style: blank-line separated paths
  awk 'NF == 0 { if (g != "") print g; g = ""; next } { g = (g == "" ? $0 : g "\t" $0) } END { if (g != "") print g }' "$1" |
    while IFS= read -r line; do tr '\t' '\n' <<<"$line" | sort | paste -sd '\t'; done | sort
}
groups_from_tsv() {  # /FindDups tsv: group number first, path last
  awk -F'\t' '{ g[$1] = (g[$1] == "" ? $6 : g[$1] "\t" $6) } END { for (k in g) print g[k] }' "$1" |
    while IFS= read -r line; do tr '\t' '\n' <<<"$line" | sort | paste -sd '\t'; done | sort
}

find "$tree" -type f -exec cat {} + >/dev/null  # every run starts from a warm cache
t_lw=$(best "$work/out/lw.tsv" "$BIN" /FindDups "$tree" --format tsv)
t_jd=$(best "$work/out/jdupes.txt" jdupes -r -q "$tree")
t_rm=$(best "$work/out/rmlint.txt" rmlint -T df -o fdupes:"$work/out/rmlint.fd" --hidden "$tree")

groups_from_tsv "$work/out/lw.tsv" >"$work/out/lw.groups"
groups_from_blocks "$work/out/jdupes.txt" >"$work/out/jdupes.groups"
groups_from_blocks "$work/out/rmlint.fd" >"$work/out/rmlint.groups"
same() { cmp -s "$1" "$2" && echo "same groups" || echo "DIFFERENT groups ($(diff "$1" "$2" | grep -c '^[<>]') lines differ)"; }

wall() { cut -d' ' -f1 <<<"$1"; }
cpu() { cut -d' ' -f2 <<<"$1"; }
faster=$(awk -v a="$(wall "$t_jd")" -v b="$(wall "$t_rm")" 'BEGIN { print (a < b ? a : b) }')
printf 'FindDups  %8.3f s (cpu %.3f s)  %6d groups\n' "$(wall "$t_lw")" "$(cpu "$t_lw")" "$(wc -l <"$work/out/lw.groups")"
printf 'jdupes -r %8.3f s (cpu %.3f s)  %6d groups  %s\n' "$(wall "$t_jd")" "$(cpu "$t_jd")" \
  "$(wc -l <"$work/out/jdupes.groups")" "$(same "$work/out/lw.groups" "$work/out/jdupes.groups")"
printf 'rmlint    %8.3f s (cpu %.3f s)  %6d groups  %s\n' "$(wall "$t_rm")" "$(cpu "$t_rm")" \
  "$(wc -l <"$work/out/rmlint.groups")" "$(same "$work/out/lw.groups" "$work/out/rmlint.groups")"
awk -v l="$(wall "$t_lw")" -v f="$faster" 'BEGIN { printf "FindDups / faster of the two: %.2fx wall (goal <= 1.0x)\n", l / f }'

# (2) hashing speed on one file.
big="$work/big.bin"
head -c "$((HASH_MB << 20))" /dev/urandom >"$big"
cat "$big" >/dev/null
hash_row() {
  local name=$1 algo=$2 flag=$3
  local t_ours t_rhash
  t_ours=$(best "$work/out/h1" "$BIN" /Checksum "$big" --algorithm "$algo")
  t_rhash=$(best "$work/out/h2" rhash "$flag" "$big")
  local ours theirs
  ours=$(cut -c1-64 "$work/out/h1"); theirs=$(cut -d' ' -f1 "$work/out/h2")
  local ok; ok=$([ "$ours" = "$theirs" ] && echo same || echo DIFFERENT)
  awk -v n="$name" -v mb="$HASH_MB" -v a="$(wall "$t_ours")" -v b="$(wall "$t_rhash")" \
    -v ac="$(cpu "$t_ours")" -v bc="$(cpu "$t_rhash")" -v ok="$ok" \
    'BEGIN { printf "%-9s ours %7.1f MB/s (cpu %.2f s)  rhash %7.1f MB/s (cpu %.2f s)  ratio %.2fx (goal >= 0.9x), %s digest\n",
             n, mb / a, ac, mb / b, bc, b / a, ok }'
}
hash_row MD4 MD4 --md4
hash_row SHA2-256 SHA2-256 --sha256
