#!/usr/bin/env bash
# Renders the main window offscreen after a search over a small demo index and writes
# docs/window.png.
#
#   tools/render_window.sh [BUILD_DIR] [QUERY]
#
# BUILD_DIR defaults to build/ (configured if missing), QUERY to the preset 温暖的弦乐. The demo
# library folders hold empty .nki files; they are scanned with tembrio-cli into a data folder
# of their own, so the user's data folder is never touched. Needs a CJK font (Debian:
# fonts-wqy-microhei, installed by scripts/deps.sh).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$repo/build}"
query="${2:-温暖的弦乐}"
output="$repo/docs/window.png"

if ! fc-list :lang=zh family | grep -q .; then
    echo "No CJK font found: install fonts-wqy-microhei (scripts/deps.sh)." >&2
    exit 1
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target tembrio-cli tembrio-render-window

work="$(mktemp -d "${TMPDIR:-/tmp}/tembrio-demo.XXXXXX")"
trap 'rm -rf "$work"' EXIT
export APPDATA="$work/appdata"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$APPDATA"

libraries="$work/Kontakt Libraries"
while IFS= read -r file; do
    mkdir -p "$libraries/$(dirname "$file")"
    : > "$libraries/$file"
done <<'LIST'
Example Orchestra/Strings/Warm Strings Legato.nki
Example Orchestra/Strings/Soft Strings Sustain.nki
Example Orchestra/Strings/Violins Legato.nki
Example Orchestra/Strings/Cello Ensemble Sustain.nki
Example Orchestra/Brass/Epic Horns.nki
Lush Ensemble/Instruments/Gentle Strings.nki
Lush Ensemble/Instruments/Viola Soft Spiccato.nki
Lush Ensemble/Instruments/Contrabass Pizzicato.nki
Cinematic Strings FX/Warm Strings Riser FX.nki
Cinematic Strings FX/Strings Whoosh.nki
Synth Pads/Warm Synth Strings.nki
Synth Pads/Glass Pad.nki
Studio Drummer/Kits/Rock Kit.nki
Felt Piano/Soft Felt Piano.nki
Chinese Ethnic/Guzheng/Guzheng Traditional.nki
LIST

cli="$build/bin/tembrio-cli"
"$cli" add-path "$libraries" > /dev/null
"$cli" scan

mkdir -p "$(dirname "$output")"
"$build/bin/tembrio-render-window" "$output" "$query"
echo "Wrote $output"
