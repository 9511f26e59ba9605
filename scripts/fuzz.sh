#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer + UndefinedBehaviorSanitizer) into
# build-fuzz/ and runs each for a bounded time, in parallel.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     default: 60 seconds, every target
#
# Each target starts from its seed corpus in fuzz/corpus/<target>/ and grows a working corpus in
# build-fuzz/corpus/<target>/ (the seeds in the tree stay as they are). A finding is written as
# build-fuzz/findings/<target>/crash-* and makes the script fail; each run's log is
# build-fuzz/logs/<target>.log.
set -euo pipefail
cd "$(dirname "$0")/.."

SECONDS_EACH=${1:-60}
shift || true
ALL_TARGETS=(fuzz_settings_json fuzz_segmenter_cut fuzz_query_analysis fuzz_search_row
             fuzz_instrument_metadata fuzz_suggest fuzz_preview_reader)
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=("${ALL_TARGETS[@]}")

scripts/deps.sh
scripts/fuzz-deps.sh

BUILD_DIR=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTEMBRIO_BUILD_FUZZERS=ON -DTEMBRIO_SANITIZE=address,undefined \
  -DTEMBRIO_BUILD_TESTS=OFF -DTEMBRIO_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target "${TARGETS[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
mkdir -p "$BUILD_DIR/logs"
pids=()
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD_DIR/corpus/$t" "$BUILD_DIR/findings/$t"
  "$BUILD_DIR/bin/$t" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$BUILD_DIR/findings/$t/" \
    "$BUILD_DIR/corpus/$t" "fuzz/corpus/$t" >"$BUILD_DIR/logs/$t.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!pids[@]}"; do
  t=${TARGETS[$i]}
  if wait "${pids[$i]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$BUILD_DIR/logs/$t.log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$BUILD_DIR/logs/$t.log" | tail -1 || true)
    echo "$t: no finding in ${SECONDS_EACH} s (${runs:-?} executions, ${cov:-cov: ?})"
  else
    echo "$t: FINDING, see $BUILD_DIR/logs/$t.log and $BUILD_DIR/findings/$t/"
    status=1
  fi
done
exit $status
