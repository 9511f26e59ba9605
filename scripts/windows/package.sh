#!/usr/bin/env bash
# Writes dist/tembrio-windows-x64.zip from the Windows build (scripts/windows/build.sh, run first
# when build-windows/ lacks the programs): tembrio.exe, tembrio-cli.exe, the segmenter data, the
# Qt and MinGW DLLs they need, the Qt plugins in their folders beside the programs, and README.txt.
#
#   scripts/windows/package.sh [--no-build]
set -euo pipefail
source "$(dirname "$0")/common.sh"

if [ "${1:-}" != "--no-build" ]; then
  "$ROOT/scripts/windows/build.sh"
fi
bin="$BUILD_DIR/bin"
for f in tembrio.exe tembrio-cli.exe tembrio-jieba.dat; do
  if [ ! -f "$bin/$f" ]; then
    echo "package: $bin/$f is missing (run scripts/windows/build.sh)" >&2
    exit 1
  fi
done

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")"
dist="$ROOT/dist"
zip_file="$dist/tembrio-windows-x64.zip"
stage="$(mktemp -d "${TMPDIR:-/tmp}/tembrio-package.XXXXXX")"
trap 'rm -rf "$stage"' EXIT
top="$stage/Tembrio"
mkdir -p "$top"

cp "$bin/tembrio.exe" "$bin/tembrio-cli.exe" "$bin/tembrio-jieba.dat" "$top/"
deploy_runtime "$top" "$top/tembrio.exe" "$top/tembrio-cli.exe"
# Debian's MinGW runtime and the Qt build keep their symbols: not needed to run.
find "$top" -iname '*.dll' -o -iname '*.exe' | while IFS= read -r f; do
  "$TRIPLE-strip" --strip-unneeded "$f"
done

sed 's/$/\r/' > "$top/README.txt" <<README
Tembrio ${version} for Windows (64-bit)

Tembrio indexes the Kontakt instruments (.nki files) in your library folders and finds them from
Chinese or English descriptions, e.g. 温暖的弦乐, 女声, 失真吉他, 古筝.

Start: unpack the zip anywhere (keep the files of the Tembrio folder together) and run
tembrio.exe. Add your library folders with 添加扫描路径, press 扫描音色, then search.

Command line: tembrio-cli.exe --help (the same data and messages as the window).

Data: everything Tembrio keeps is in %APPDATA%\\Tembrio (the index sounds.db, the scan folders
scan_paths.json, the chosen Kontakt program kontakt_config.json). Deleting that folder resets
Tembrio; nothing is written anywhere else and nothing is sent over the network.

Contents: the two programs, the segmenter data tembrio-jieba.dat, the Qt 6 and MinGW
runtime DLLs and the Qt plugins (platforms\\, styles\\) they load.
README

mkdir -p "$dist"
rm -f "$zip_file"
(cd "$stage" && zip -q -r -X "$zip_file" Tembrio)
echo "[package] wrote $zip_file ($(du -h "$zip_file" | cut -f1))"
