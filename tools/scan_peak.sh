#!/usr/bin/env bash
# `tembrio-cli scan` of a tree, the first scan and a rescan of the unchanged tree, each measured
# whole (wall-clock time and peak resident memory, /usr/bin/time -v; a scratch data folder),
# beside the floors a scan is measured against, in turn in one run so that the ratios are paired:
#   first scan: a walk that opens and reads every .nki (bench_scan BM_BareWalkReading) plus a
#               bare insert of the rows into the table with its three indexes kept row by row
#               (BM_BareInsertLoop: one transaction, one prepared insert);
#   rescan:     `find -printf` of every .nki's size and time plus the same insert.
#   tools/scan_peak.sh [BIN_DIR] TREE        (default build/bin)
# RUNS=R (default 1) repeats the whole; FLOORS=0 measures the scans alone. Needs GNU time.
# Run it under the benchmark lock: flock /tmp/tembrio-bench.lock tools/scan_peak.sh ...
set -euo pipefail
bin=${1:-build/bin}
tree=${2:?usage: scan_peak.sh BIN_DIR TREE}
runs=${RUNS:-1}
floors=${FLOORS:-1}
tmp=${TMPDIR:-/tmp}
data=$(mktemp -d "$tmp/tembrio-scan-peak.XXXXXX")
trap 'rm -rf "$data"' EXIT
export APPDATA=$data HOME=$data
"$bin/tembrio-cli" add-path "$tree" > /dev/null
declare -A secs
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
    secs[$label]=$wall
    printf '%-28s %8.2f s  peak %5s MiB\n' "$label" "$wall" "$peak"
}
# One benchmark of bench_scan over the tree as it is: its time per iteration in seconds.
floor() {  # label, benchmark name
    local s
    s=$(TEMBRIO_BENCH_SCAN_TREE=$tree TEMBRIO_BENCH_SCAN_AS_IS=1 TMPDIR=$data \
        "$bin/bench_scan" --benchmark_filter="^$2/" --benchmark_format=json 2> /dev/null |
        /usr/bin/python3 -c 'import json, sys
b = json.load(sys.stdin)["benchmarks"][0]
print(b["real_time"] / {"ms": 1e3, "us": 1e6, "ns": 1e9, "s": 1}[b["time_unit"]])')
    secs[$1]=$s
    printf '%-28s %8.2f s\n' "$1" "$s"
}
for ((r = 0; r < runs; ++r)); do
    rm -rf "$data/Tembrio/sounds.db"* "$data/Tembrio/search-index"*
    measure "scan, first" "$bin/tembrio-cli" scan
    measure "scan, unchanged tree" "$bin/tembrio-cli" scan
    [[ $floors == 1 ]] || continue
    floor "walk reading every .nki" BM_BareWalkReading
    measure "find -printf size and time" \
        find "$tree" -type f -iname '*.nki' -printf '%s %T@ %p\n'
    floor "bare insert, three indexes" BM_BareInsertLoop
    rm -f "$data"/tembrio-bench-*.db*
    /usr/bin/python3 - "${secs[scan, first]}" "${secs[scan, unchanged tree]}" \
        "${secs[walk reading every .nki]}" "${secs[find -printf size and time]}" \
        "${secs[bare insert, three indexes]}" << 'PY'
import sys
first, rescan, reading, find, insert = map(float, sys.argv[1:])
print("first scan: %.2f x (floor %.2f s); rescan: %.2f x (floor %.2f s)"
      % (first / (reading + insert), reading + insert, rescan / (find + insert), find + insert))
PY
done
uptime
