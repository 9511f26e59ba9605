#!/usr/bin/env bash
# tembrio-cli search over the generated index of bench_memory_index (run that first, it makes
# the index): the plain output beside --json for one broad query, each with its time and peak
# resident memory, and the line mode (`search -`) answering every preset once.
#   bench/cli_search_output.sh [BIN_DIR] [QUERY]     (default build/bin, 史诗铜管)
# ROWS=N picks the index of bench_memory_index --rows=N. Needs /usr/bin/time (package time).
set -euo pipefail
bin=${1:-build/bin}
query=${2:-史诗铜管}
rows=${ROWS:-1000000}
db=${TMPDIR:-/tmp}/tembrio-bench-search-$rows-v1.db
if [[ ! -f $db ]]; then
    echo "no index at $db: run $bin/bench_memory_index --rows=$rows first" >&2
    exit 2
fi
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir -p "$data/Tembrio"
ln -s "$db" "$data/Tembrio/sounds.db"

measure() {  # label, arguments...
    local label=$1
    shift
    APPDATA=$data /usr/bin/time -o "$data/time" -f '%e %M' "$bin/tembrio-cli" search "$@" \
        > "$data/out" 2> /dev/null || true
    read -r seconds kib < "$data/time"
    printf '%-8s %7.2f s %8.1f MiB %10d bytes out\n' "$label" "$seconds" "$(echo "$kib / 1024" | bc -l)" \
        "$(stat -c %s "$data/out")"
    echo "$seconds $kib" > "$data/$label"
}

measure plain "$query"
measure json --json "$query"
read -r plain_s plain_k < "$data/plain"
read -r json_s json_k < "$data/json"
echo "json/plain: time $(echo "$json_s / $plain_s" | bc -l | cut -c1-5), memory $(echo "$json_k / $plain_k" | bc -l | cut -c1-5)"

presets=$(printf '%s\n' \
    明亮的钢琴 温暖的钢琴 电影钢琴 氛围钢琴 温暖的弦乐 史诗弦乐 短弦 长弦 史诗铜管 电影铜管 \
    柔和的木管 中国笛子 失真吉他 清音吉他 原声吉他 鼓组 流行鼓 战争鼓 太鼓 女声 男声 史诗合唱 \
    古筝 古琴 琵琶 二胡 合成铺底 合成主音 梦幻合成器 转场音效 低频冲击 科幻音效)
APPDATA=$data /usr/bin/time -o "$data/time" -f '%e' "$bin/tembrio-cli" search - < /dev/null
read -r load_s < "$data/time"
printf '%s\n' "$presets" | APPDATA=$data /usr/bin/time -o "$data/time" -f '%e %M' \
    "$bin/tembrio-cli" search --limit 200 - > "$data/lines"
read -r seconds kib < "$data/time"
echo "search --limit 200 -: $(wc -l < "$data/lines") answers in ${seconds} s, of which ${load_s} s" \
    "start and loading; per query $(echo "($seconds - $load_s) * 1000 / 32" | bc -l | cut -c1-5) ms;" \
    "peak $(echo "$kib / 1024" | bc -l | cut -c1-6) MiB"
