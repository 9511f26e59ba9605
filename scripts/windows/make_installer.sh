#!/usr/bin/env bash
# Builds the Windows installer from a folder of the programs as the zip holds them (the zip's
# Tembrio\ folder), with scripts/windows/installer.nsi. Signs the installer and its uninstaller
# when TEMBRIO_SIGN_CERT is set (scripts/windows/sign.sh).
#
#   scripts/windows/make_installer.sh PAYLOAD_DIR VERSION OUT.exe
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"

if [ $# -ne 3 ]; then
  echo "usage: $0 PAYLOAD_DIR VERSION OUT.exe" >&2
  exit 2
fi
payload="$(cd "$1" && pwd)"
version="$2"
out="$(realpath -m "$3")"
if ! command -v makensis > /dev/null; then
  echo "make_installer: makensis is missing (Debian: apt-get install nsis)" >&2
  exit 1
fi
if ! [[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]]; then
  echo "make_installer: version '$version' is not MAJOR.MINOR.PATCH" >&2
  exit 1
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/tembrio-installer.XXXXXX")"
trap 'rm -rf "$work"' EXIT

# NSIS string: "$" doubled; the payload's names hold no double quotes.
nsis_text() { printf '%s' "${1//\$/\$\$}"; }
win_rel() { local p="$1"; printf '%s' "${p//\//\\}"; }

files="$work/files.nsh"
: > "$files"
: > "$files.uninstall"
# Folders first (sorted, so a folder comes before what it holds), each with its files.
while IFS= read -r -d '' dir; do
  rel="${dir#"$payload"}"
  rel="${rel#/}"
  if [ -z "$rel" ]; then
    printf 'SetOutPath "$INSTDIR"\n' >> "$files"
  else
    printf 'SetOutPath "$INSTDIR\\%s"\n' "$(nsis_text "$(win_rel "$rel")")" >> "$files"
  fi
  while IFS= read -r -d '' file; do
    frel="${file#"$payload"/}"
    printf 'File "%s"\n' "$(nsis_text "$file")" >> "$files"
    printf 'Delete "$INSTDIR\\%s"\n' "$(nsis_text "$(win_rel "$frel")")" >> "$files.uninstall"
  done < <(find "$dir" -mindepth 1 -maxdepth 1 -type f -print0 | sort -z)
done < <(find "$payload" -type d -print0 | sort -z)
# Then the subfolders, deepest first, each only if empty.
while IFS= read -r -d '' dir; do
  rel="${dir#"$payload"/}"
  printf 'RMDir "$INSTDIR\\%s"\n' "$(nsis_text "$(win_rel "$rel")")" >> "$files.uninstall"
done < <(find "$payload" -mindepth 1 -type d -print0 | sort -rz)
# Back to the program folder, the working folder of the shortcuts made after the files.
printf 'SetOutPath "$INSTDIR"\n' >> "$files"

defines=(-DVERSION="$version" -DFILES="$files" -DICON="$root/app/resources/tembrio.ico"
         -DOUTFILE="$out")
if [ -n "${TEMBRIO_SIGN_CERT:-}" ]; then
  # makensis runs this on the finished installer and uninstaller (%1 is the file).
  defines+=(-DSIGN="\"$here/sign.sh\" \"%1\"")
fi
mkdir -p "$(dirname "$out")"
makensis -V2 -INPUTCHARSET UTF8 "${defines[@]}" "$here/installer.nsi"
echo "[installer] wrote $out ($(du -h "$out" | cut -f1))"
