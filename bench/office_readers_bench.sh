#!/usr/bin/env bash
# Office and PDF reader benchmark: COUNT generated .doc, .xls, .ppt and
# five-page .pdf files (200 of each by default, made by LibreOffice), each
# kind indexed by the real program into a fresh SQLite index:
#   (1) Word, Excel, PowerPoint through the kept office process, PDFs through
#       Poppler (kind 200) and, for comparison, the program's own PDF stream
#       reader (kind 1000);
#   (2) the office program started once per document (soffice --headless
#       --cat for .doc, --convert-to csv for .xls, --convert-to pdf for .ppt,
#       since it has no text export for presentations), on the first
#       PER_DOC documents of each kind (20 by default: each costs a start);
#   (3) recollindex on the same folders, when it is installed (Debian
#       packages recollcmd, poppler-utils, antiword, catdoc for its helpers).
# Prints documents per second of each.
#
#   bench/office_readers_bench.sh [path/to/Lookwise56]   (COUNT=... PER_DOC=... to resize)
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/find_program.sh"
BIN=$(lw_bench_program "${1:-}" office_readers_bench) || exit 2
COUNT=${COUNT:-200}
PER_DOC=${PER_DOC:-20}
soffice=$(readlink -f "$(command -v soffice)")
office="$(dirname "$soffice")/soffice.bin"
[ -x "$office" ] || { echo "office_readers_bench: LibreOffice is not installed" >&2; exit 2; }

work=$(mktemp -d /tmp/lw-office-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
docs="$work/docs"
echo "making $COUNT documents of each kind..." >&2
/usr/bin/python3 "$here/make_office_bench_documents.py" "$office" "$work/maker-profile" "$docs" "$COUNT"

now() { date +%s.%N; }
rate() { python3 -c "import sys; n, s = int(sys.argv[1]), float(sys.argv[2]); print('%7.2f docs/s  (%d in %.1f s)' % (n / s, n, s))" "$1" "$2"; }

# A fresh data folder and index for each run.
fresh_home() {
  local h="$work/home-$1"
  mkdir -p "$h"/{home,config,runtime,data,tmp,lookwise}
  chmod 700 "$h/runtime"
  export HOME="$h/home" XDG_CONFIG_HOME="$h/config" XDG_RUNTIME_DIR="$h/runtime" \
    XDG_DATA_HOME="$h/data" TMPDIR="$h/tmp" LOOKWISE_HOME="$h/lookwise/"
}

index_kind() {  # label folder [sql to run on the index first]
  fresh_home "$1"
  "$BIN" /Paths add "$2" >/dev/null
  if [ -n "${3:-}" ]; then
    python3 -c "import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.execute(sys.argv[2]); c.commit()" \
      "$LOOKWISE_HOME/LwFs40.sdf" "$3"
  fi
  local t0 t1
  t0=$(now)
  "$BIN" /Reindex "$2" >/dev/null 2>&1
  t1=$(now)
  printf '  %-34s ' "$1"
  rate "$COUNT" "$(python3 -c "print($t1 - $t0)")"
}

echo "(1) indexed by Lookwise56, office kept for the run:"
index_kind "doc (kept office)" "$docs/doc/"
index_kind "xls (kept office)" "$docs/xls/"
index_kind "ppt (kept office)" "$docs/ppt/"
index_kind "pdf (Poppler, kind 200)" "$docs/pdf/"
index_kind "pdf (own stream reader, kind 1000)" "$docs/pdf/" "UPDATE Extension SET FtsAppID=1000 WHERE ExtText='.pdf'"

echo "(2) the office program started once per document (first $PER_DOC of each kind):"
profile="$work/per-doc-profile"
"$office" -env:UserInstallation="file://$profile" --headless --norestore --terminate_after_init \
  </dev/null >/dev/null 2>&1 || true  # the profile is made before timing
per_doc() {  # label folder args...
  local label=$1 folder=$2
  shift 2
  local files t0 t1
  files=$(ls "$folder" | head -n "$PER_DOC")
  t0=$(now)
  for f in $files; do
    (cd "$work/tmp-out" && "$office" -env:UserInstallation="file://$profile" --headless --norestore "$@" \
      "$folder/$f" </dev/null >/dev/null 2>&1) || true
  done
  t1=$(now)
  printf '  %-34s ' "$label"
  rate "$(echo "$files" | wc -w)" "$(python3 -c "print($t1 - $t0)")"
}
mkdir -p "$work/tmp-out"
per_doc "doc (soffice --cat)" "$docs/doc" --cat
per_doc "xls (soffice --convert-to csv)" "$docs/xls" --convert-to csv
per_doc "ppt (soffice --convert-to pdf)" "$docs/ppt" --convert-to pdf

echo "(3) recollindex on the same folders:"
if command -v recollindex >/dev/null; then
  for kind in doc xls ppt pdf; do
    conf="$work/recoll-$kind"
    mkdir -p "$conf"
    printf 'topdirs = %s\n' "$docs/$kind" >"$conf/recoll.conf"
    t0=$(now)
    recollindex -c "$conf" >/dev/null 2>&1 || true
    t1=$(now)
    printf '  %-34s ' "$kind (recollindex)"
    rate "$COUNT" "$(python3 -c "print($t1 - $t0)")"
  done
else
  echo "  recollindex is not installed"
fi
