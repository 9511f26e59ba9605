# Shared by the scripts in scripts/windows/ (sourced, not run).
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
CACHE="${TEMBRIO_WINDOWS_CACHE:-$HOME/.cache/tembrio-windows}"
PREFIX="$CACHE/prefix"
BUILD_DIR="${TEMBRIO_WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
JOBS="${TEMBRIO_WINDOWS_JOBS:-$(nproc)}"
TRIPLE=x86_64-w64-mingw32
export TEMBRIO_WINDOWS_PREFIX="$PREFIX"

# Wine: a prefix of our own in the cache, no Mono/Gecko installer prompts, no debug chatter.
export WINEPREFIX="${TEMBRIO_WINEPREFIX:-$CACHE/wine-prefix}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
export WINEDEBUG="${WINEDEBUG:--all}"
# Found once the toolchain script has installed it (see require_wine); empty until then, so that
# sourcing this file on a fresh machine does not end the script before anything is installed.
find_wine() {
  if [ -x /usr/lib/wine/wine64 ]; then
    WINE=/usr/lib/wine/wine64
  else
    WINE="$(command -v wine64 || command -v wine || true)"
  fi
}
find_wine

# require_wine: ends the script with a reason when Wine is still missing.
require_wine() {
  find_wine
  if [ -z "$WINE" ]; then
    echo "[windows] Wine is not installed (no /usr/lib/wine/wine64, wine64 or wine on PATH);" \
         "scripts/windows/toolchain.sh installs it" >&2
    exit 1
  fi
}

# Every failing command names itself, so that a run never ends silently.
trap 'echo "[windows] failed (status $?): $BASH_COMMAND (${BASH_SOURCE[0]}:$LINENO)" >&2' ERR

# win_path PATH: the Windows form of a Unix path as Wine maps it (drive Z: is the Unix root).
win_path() {
  local p
  p="$(realpath -m "$1")"
  printf 'Z:%s' "${p//\//\\}"
}

# Folders where the DLLs a Windows program of this build needs are found.
runtime_dll_dirs() {
  local gcc_dir
  gcc_dir="$(dirname "$("$TRIPLE-g++-posix" -print-libgcc-file-name)")"
  printf '%s\n' "$PREFIX/bin" "$gcc_dir" "/usr/$TRIPLE/lib" "/usr/$TRIPLE/bin"
}

# dll_closure FILE...: every non-system DLL the given .exe/.dll files need, recursively, as paths.
# A DLL found in none of runtime_dll_dirs is a Windows system DLL and left out.
dll_closure() {
  local -a queue=("$@") dirs
  local -A seen=()
  mapfile -t dirs < <(runtime_dll_dirs)
  while [ ${#queue[@]} -gt 0 ]; do
    local file="${queue[0]}"
    queue=("${queue[@]:1}")
    local name
    while IFS= read -r name; do
      local key="${name,,}"
      [ -n "${seen[$key]:-}" ] && continue
      seen[$key]=1
      local dir found=""
      for dir in "${dirs[@]}"; do
        # DLL names are case-insensitive on Windows.
        found="$(find "$dir" -maxdepth 1 -iname "$name" -print -quit 2>/dev/null)"
        [ -n "$found" ] && break
      done
      if [ -n "$found" ]; then
        printf '%s\n' "$found"
        queue+=("$found")
      fi
    done < <("$TRIPLE-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
  done
}

# qt_plugins USES_MULTIMEDIA: the Qt plugins a Tembrio program loads, as paths below
# $PREFIX/plugins (the audio backends only for programs that use Qt Multimedia).
qt_plugins() {
  local p
  for p in platforms/qwindows.dll platforms/qoffscreen.dll styles/qwindowsvistastyle.dll; do
    [ -f "$PREFIX/plugins/$p" ] && printf '%s\n' "$PREFIX/plugins/$p"
  done
  if [ "$1" = yes ] && [ -d "$PREFIX/plugins/multimedia" ]; then
    find "$PREFIX/plugins/multimedia" -maxdepth 1 -name '*.dll' | sort
  fi
  return 0
}

# deploy_runtime DIR EXE...: copies the plugins and DLLs the programs need into DIR (plugins in
# their folders beside the .exe files, where Qt looks for them).
deploy_runtime() {
  local dir="$1"
  shift
  local multimedia=no needed
  # (read whole first: grep -q ending the pipe early would fail it under pipefail)
  needed="$(dll_closure "$@")"
  if grep -qi '/Qt6Multimedia\.dll$' <<< "$needed"; then
    multimedia=yes
  fi
  local -a plugins
  mapfile -t plugins < <(qt_plugins "$multimedia")
  local p
  for p in "${plugins[@]}"; do
    local sub
    sub="$(basename "$(dirname "$p")")"
    mkdir -p "$dir/$sub"
    cp -u "$p" "$dir/$sub/"
  done
  local dll
  while IFS= read -r dll; do
    cp -u "$dll" "$dir/"
  done < <(dll_closure "$@" "${plugins[@]}" | sort -u)
}

# Qt's own Chinese texts (dialog buttons, context menus): the host's translation catalogues,
# which are the same files for every platform of this Qt version.
QT_TRANSLATIONS_HOST=/usr/share/qt6/translations
deploy_translations() {
  local dir="$1/translations" f
  mkdir -p "$dir"
  for f in qtbase_zh_CN.qm qt_zh_CN.qm; do
    if [ ! -f "$QT_TRANSLATIONS_HOST/$f" ]; then
      echo "[windows] $QT_TRANSLATIONS_HOST/$f is missing (Debian package qt6-translations-l10n)" >&2
      return 1
    fi
    cp -u "$QT_TRANSLATIONS_HOST/$f" "$dir/"
  done
}
