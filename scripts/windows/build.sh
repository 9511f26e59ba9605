#!/usr/bin/env bash
# Cross-builds Tembrio for 64-bit Windows into build-windows/ (Release), building the Windows
# toolchain first where it is missing (scripts/windows/toolchain.sh, cached outside the checkout).
# The Qt and MinGW DLLs the programs need are copied into build-windows/bin, so every program there
# runs under Wine as it is. Benchmarks are not built for Windows.
#
#   scripts/windows/build.sh [extra cmake --build arguments, e.g. --target tembrio-cli]
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/windows/toolchain.sh"

start=$(date +%s)
mkdir -p "$BUILD_DIR"
cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DTEMBRIO_BUILD_BENCHMARKS=OFF > "$BUILD_DIR/configure.log" 2>&1 \
  || { cat "$BUILD_DIR/configure.log"; exit 1; }
cmake --build "$BUILD_DIR" --parallel "$JOBS" "$@"

shopt -s nullglob
exes=("$BUILD_DIR"/bin/*.exe)
deploy_runtime "$BUILD_DIR/bin" "${exes[@]}"
deploy_translations "$BUILD_DIR/bin"
end=$(date +%s)
echo "[build] Windows build in $BUILD_DIR/bin: $((end - start)) s"
