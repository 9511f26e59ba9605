#!/usr/bin/env bash
# One-shot `tembrio-cli search --json QUERY` (process start to exit) over the generated index of
# bench_memory_index (run that first with --rows=N, it makes the index), beside the tools a user
# would pick instead, run in turn in one loop so that the ratios are paired:
#   plocate    over a tree of empty files with the index's paths (made once, with updatedb);
#   sqlite3    a bare read of every row's name, path and library;
# and the same search without the index file (each run builds the index from the database, as
# before the file existed). Medians over ten mixed queries, Chinese and English.
#   bench/cli_search_oneshot.sh [BIN_DIR]          (default build/bin)
# ROWS=N (default 100000) picks the index; RUNS=R (default 3) rounds over the ten queries.
# Needs plocate (Debian: plocate) and sqlite3.
set -euo pipefail
bin=${1:-build/bin}
rows=${ROWS:-100000}
runs=${RUNS:-3}
tmp=${TMPDIR:-/tmp}
db=$tmp/tembrio-bench-search-$rows-v1.db
if [[ ! -f $db ]]; then
    echo "no index at $db: run $bin/bench_memory_index --rows=$rows first" >&2
    exit 2
fi
tree=$tmp/tembrio-bench-oneshot-tree-$rows
plocate_db=$tmp/tembrio-bench-oneshot-$rows.plocate
if [[ ! -f $plocate_db ]]; then
    echo "making a tree of $rows empty files and its plocate database (once)" >&2
    rm -rf "$tree"
    sqlite3 "$db" "SELECT path FROM sounds" | /usr/bin/python3 -c '
import os, sys
root = sys.argv[1]
for line in sys.stdin:
    p = line.rstrip("\n").replace("\\", "/")
    if len(p) > 1 and p[1] == ":":
        p = p[2:]
    p = root + "/" + p.lstrip("/")
    os.makedirs(os.path.dirname(p), exist_ok=True)
    open(p, "a").close()
' "$tree"
    updatedb -l 0 -U "$tree" -o "$plocate_db"
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/Tembrio" "$data/nofile/Tembrio"
ln -s "$db" "$data/Tembrio/sounds.db"
ln -s "$db" "$data/nofile/Tembrio/sounds.db"
# A folder where the index file would lie: it can be neither opened nor written, so every
# search there builds the index.
mkdir "$data/nofile/Tembrio/search-index.bin" "$data/nofile/Tembrio/search-index-next.bin"

queries=(温暖的弦乐 史诗铜管 古筝 鼓组 女声 strings piano "synth pad" choir guitar)
ms() { date +%s%N; }
declare -A times
run() {  # label, command...
    local label=$1
    shift
    local t0 t1
    t0=$(ms)
    "$@" > /dev/null 2>&1 || true
    t1=$(ms)
    times[$label]+="$(( (t1 - t0) / 1000 )) "
}
# The first search writes the index file; the searches after it open it.
APPDATA=$data "$bin/tembrio-cli" search --json pad > /dev/null
ls -l "$data/Tembrio/" >&2
for ((r = 0; r < runs; ++r)); do
    for q in "${queries[@]}"; do
        word=${q##* }
        run cli env APPDATA="$data" "$bin/tembrio-cli" search --json "$q"
        run cli_build env APPDATA="$data/nofile" "$bin/tembrio-cli" search --json "$q"
        run plocate plocate -d "$plocate_db" -i -- "$word"
        run sqlite sqlite3 "$db" "SELECT name, path, library FROM sounds"
    done
done
median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
declare -A med
for label in cli cli_build plocate sqlite; do
    med[$label]=$(echo "${times[$label]}" | median)
    printf '%-10s median %8.1f ms\n' "$label" "$(echo "${med[$label]} / 1000" | bc -l)"
done
ratio() { echo "${med[$1]} / ${med[$2]}" | bc -l | cut -c1-5; }
echo "rows $rows: search --json / plocate $(ratio cli plocate), / sqlite3 read $(ratio cli sqlite);" \
    "without the index file / plocate $(ratio cli_build plocate), / sqlite3 read $(ratio cli_build sqlite)"
