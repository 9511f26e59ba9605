#!/usr/bin/env bash
# Cross-builds Tembrio for Windows, runs every test program under Wine, packages the zip and runs
# tembrio-cli.exe and the window from the unpacked zip. Ends with `N passed, N failed, N skipped`
# (test cases over all programs, plus the zip checks); exits non-zero on any failure or crash.
#
#   scripts/windows/test.sh
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$ROOT/scripts/windows/build.sh"
"$ROOT/scripts/windows/package.sh" --no-build
require_wine

# Start Wine's server for the prefix once, so parallel programs do not race to create it.
"$WINE" cmd /c exit 0 > /dev/null 2>&1 || true

exec /usr/bin/python3 "$ROOT/scripts/windows/run_tests.py" --build-dir "$BUILD_DIR" \
    --zip "$ROOT/dist/tembrio-windows-x64.zip" --wine "$WINE" --jobs "$JOBS"
