#!/usr/bin/env bash
# Cross-builds Tembrio for Windows, runs every test program under Wine, packages the zip and the
# installer, runs tembrio-cli.exe and the window from the unpacked zip (portable mode too), then
# installs an older version and upgrades it silently into a folder with spaces and Chinese
# characters, runs the installed programs, and uninstalls, checking that the user's data stays.
# Ends with `N passed, N failed, N skipped` (test cases over all programs, plus the zip and
# installer checks); exits non-zero on any failure or crash.
#
#   scripts/windows/test.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/windows/build.sh"
"$ROOT/scripts/windows/package.sh" --no-build
require_wine

# Start Wine's server for the prefix once, so parallel programs do not race to create it.
"$WINE" cmd /c exit 0 > /dev/null 2>&1 || true

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$BUILD_DIR/CMakeCache.txt")"
exec /usr/bin/python3 "$ROOT/scripts/windows/run_tests.py" --build-dir "$BUILD_DIR" \
    --zip "$ROOT/dist/tembrio-windows-x64.zip" --installer "$ROOT/dist/tembrio-setup-x64.exe" \
    --version "$version" --wine "$WINE" --jobs "$JOBS"
