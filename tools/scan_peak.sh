#!/usr/bin/env bash
# `tembrio-cli scan` of a tree, first scan then a rescan of the unchanged tree, each measured
# whole (wall-clock time and peak resident memory, /usr/bin/time -v), beside the floors a scan
# is measured against, in turn in one run so that the ratios are paired:
#   first scan: a walk that opens and reads every .nki (find | xargs cat) plus a bare insert of
#               the rows into a table with its three indexes (sqlite3, one transaction);
#   rescan:     `find -printf` of every .nki's size and time plus the same insert.
#   tools/scan_peak.sh [BIN_DIR] TREE        (default build/bin)
# RUNS=R (default 1) repeats the first scan and the rescan. Needs sqlite3 and GNU time.
# Run it under the benchmark lock: flock /tmp/tembrio-bench.lock tools/scan_peak.sh ...
set -euo pipefail
bin=${1:-build/bin}
tree=${2:?usage: scan_peak.sh BIN_DIR TREE}
runs=${RUNS:-1}
tmp=${TMPDIR:-/tmp}
data=$(mktemp -d "$tmp/tembrio-scan-peak.XXXXXX")
trap 'rm -rf "$data"' EXIT
export APPDATA=$data HOME=$data
"$bin/tembrio-cli" add-path "$tree" > /dev/null
measure() {  # label, command...: prints the wall-clock seconds and the peak in MiB
    local label=$1
    shift
    /usr/bin/time -v -o "$data/time.txt" "$@" > /dev/null 2> "$data/err.txt" || {
        echo "$label failed" >&2
        cat "$data/err.txt" >&2
    }
    local wall peak
    wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0;
        for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' "$data/time.txt")
    peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$data/time.txt")
    printf '%-22s %8.2f s  peak %5s MiB\n' "$label" "$wall" "$peak"
}
# The rows a bare insert writes: every .nki's name, path and library (the first folder below
# the tree), as SQL for one transaction into a table shaped as the program's.
floors=${FLOORS:-1}
[[ $floors == 1 ]] && find "$tree" -type f -iname '*.nki' -printf '%P\n' | /usr/bin/python3 -c '
import sys
root = sys.argv[1].rstrip("/")
q = lambda s: "'"'"'" + s.replace("'"'"'", "'"'"''"'"'") + "'"'"'"
out = sys.stdout
out.write("CREATE TABLE sounds (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, path TEXT, library TEXT);\n")
out.write("CREATE INDEX n ON sounds(name); CREATE INDEX p ON sounds(path); CREATE INDEX l ON sounds(library);\n")
out.write("BEGIN;\n")
for line in sys.stdin:
    rel = line.rstrip("\n")
    name = rel.rsplit("/", 1)[-1][:-4]
    lib = rel.split("/", 1)[0] if "/" in rel else None
    out.write("INSERT INTO sounds (name, path, library) VALUES (%s, %s, %s);\n"
              % (q(name), q(root + "/" + rel), q(lib) if lib is not None else "NULL"))
out.write("COMMIT;\n")
' "$tree" > "$data/insert.sql"
bare_insert() { rm -f "$data/bare.db"; sqlite3 "$data/bare.db" < "$data/insert.sql"; }
read_all() { find "$tree" -type f -iname '*.nki' -print0 | xargs -0 cat > /dev/null; }
list_all() { find "$tree" -type f -iname '*.nki' -printf '%s %T@ %p\n' > /dev/null; }
for ((r = 0; r < runs; ++r)); do
    rm -rf "$data/Tembrio/sounds.db"* "$data/Tembrio/search-index"*
    measure "scan, first" "$bin/tembrio-cli" scan
    measure "scan, unchanged" "$bin/tembrio-cli" scan
    [[ $floors == 1 ]] || continue
    measure "floor: read every .nki" bash -c "$(declare -f read_all); tree='$tree' read_all"
    measure "floor: find -printf" bash -c "$(declare -f list_all); tree='$tree' list_all"
    measure "floor: bare insert" bash -c "$(declare -f bare_insert); data='$data' bare_insert"
done
uptime
