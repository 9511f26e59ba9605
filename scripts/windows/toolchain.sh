#!/usr/bin/env bash
# Builds the Windows toolchain Tembrio cross-compiles against, from Debian packages only, into
#   ${TEMBRIO_WINDOWS_CACHE:-$HOME/.cache/tembrio-windows}
# (prefix/ holds the result, src/ the Debian sources, build/ the build trees, stamps/ one file per
# finished stage, times.log the wall time of each stage). A stage is built again only when its
# stamp is missing: delete a stamp (or the whole folder) to redo it.
#
# Stages: Debian sources, qtbase 6.4.2 (the host's Qt serves as host tools), the SQLite
# amalgamation (static), GoogleTest (/usr/src/googletest), nlohmann-json (Debian's headers),
# libogg + libvorbis (static), kissfft + libsamplerate (static, for the listening phase),
# qtshadertools + qtmultimedia 6.4.2. The last two may fail softly:
# the reason is kept in multimedia-unavailable.txt (which, while present, stands for their stamp)
# and the project then builds without audio on Windows.
#
# TEMBRIO_WINDOWS_JOBS sets the parallel jobs (default: all cores).
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
CACHE="${TEMBRIO_WINDOWS_CACHE:-$HOME/.cache/tembrio-windows}"
PREFIX="$CACHE/prefix"
SRC="$CACHE/src"
BUILD="$CACHE/build"
STAMPS="$CACHE/stamps"
TIMES="$CACHE/times.log"
JOBS="${TEMBRIO_WINDOWS_JOBS:-$(nproc)}"
TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake"
TRIPLE=x86_64-w64-mingw32
export TEMBRIO_WINDOWS_PREFIX="$PREFIX"

mkdir -p "$PREFIX" "$SRC" "$BUILD" "$STAMPS"

# One run at a time per cache (two builds would write the same folders); the stage runs started
# below hold the lock through their parent.
if [ -z "${TEMBRIO_TOOLCHAIN_LOCKED:-}" ]; then
  exec 9> "$CACHE/.lock"
  if ! flock -n 9; then
    printf '[toolchain] waiting for another toolchain run on %s\n' "$CACHE"
    flock 9
  fi
  export TEMBRIO_TOOLCHAIN_LOCKED=1
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi

log() { printf '[toolchain] %s\n' "$*"; }
trap 'echo "[toolchain] failed (status $?): $BASH_COMMAND (line $LINENO)" >&2' ERR

# run_stage NAME FUNCTION: runs FUNCTION unless NAME's stamp exists, logs its wall time.
run_stage() {
  local name="$1" fn="$2"
  if [ -e "$STAMPS/$name" ]; then
    log "$name: done already ($STAMPS/$name)"
    return 0
  fi
  log "$name: building"
  local start end
  start=$(date +%s)
  "$fn"
  end=$(date +%s)
  printf '%s %s %ds\n' "$(date -u +%Y-%m-%dT%H:%M:%SZ)" "$name" "$((end - start))" >> "$TIMES"
  log "$name: done in $((end - start)) s"
  date -u +%Y-%m-%dT%H:%M:%SZ > "$STAMPS/$name"
}

# --- Debian packages ---------------------------------------------------------------------------
PACKAGES=(
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix mingw-w64-tools binutils-mingw-w64-x86-64
  wine64 wine dpkg-dev ninja-build cmake zip unzip tcl
  qt6-base-dev qt6-base-dev-tools qt6-shader-baker qt6-shadertools-dev
  libgtest-dev libgmock-dev googletest nlohmann-json3-dev
  python3-jieba fonts-dejavu-core fonts-droid-fallback
  opencc rime-data-luna-pinyin
  nsis osslsigncode qt6-translations-l10n
)

ensure_deb_src() {
  if grep -rqsE '^(Types:.*deb-src|deb-src )' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return 1
  fi
  log "adding a deb-src entry for bookworm main and bookworm-updates"
  $SUDO tee /etc/apt/sources.list.d/tembrio-deb-src.sources > /dev/null <<'SRC_EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC_EOF
  return 0
}

install_packages() {
  local missing=() p
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  local need_update=0
  if ensure_deb_src; then need_update=1; fi
  if [ ${#missing[@]} -gt 0 ]; then need_update=1; fi
  if [ "$need_update" -eq 1 ]; then
    $SUDO apt-get update -qq
  fi
  if [ ${#missing[@]} -gt 0 ]; then
    log "installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# --- sources -----------------------------------------------------------------------------------
# source_dir PACKAGE: the unpacked folder of a Debian source package in $SRC.
source_dir() {
  local dir
  dir=$(find "$SRC/$1" -mindepth 1 -maxdepth 1 -type d | head -n 1)
  if [ -z "$dir" ]; then
    echo "no unpacked source of $1 in $SRC/$1" >&2
    return 1
  fi
  printf '%s\n' "$dir"
}

fetch() {
  local pkg="$1"
  rm -rf "$SRC/$pkg"
  mkdir -p "$SRC/$pkg"
  (cd "$SRC/$pkg" && apt-get source -qq "$pkg")
}
stage_src_qtbase() { fetch qt6-base; }
stage_src_sqlite() { fetch sqlite3; }
stage_src_shadertools() { fetch qt6-shadertools; }
stage_src_multimedia() { fetch qt6-multimedia; }
stage_src_ogg() { fetch libogg; }
stage_src_vorbis() { fetch libvorbis; }
stage_src_kissfft() { fetch kissfft; }
stage_src_samplerate() { fetch libsamplerate0; }

# prefix_map_flags SRC BUILD: compiler flags that write the source, build and install folders of
# this machine into the libraries (assertion texts, debug info) as short neutral names.
prefix_map_flags() {
  printf -- '-ffile-prefix-map=%s=/src -ffile-prefix-map=%s=/build -ffile-prefix-map=%s=/prefix' \
    "$1" "$2" "$PREFIX"
}

# --- qtbase ------------------------------------------------------------------------------------
stage_qtbase() {
  local src dir="$BUILD/qtbase"
  src=$(source_dir qt6-base)
  rm -rf "$dir"
  mkdir -p "$dir"
  # Network stays on: Qt Multimedia needs it. Concurrent stays on for the project.
  # Debian's source drops src/3rdparty/wintab (needed by the Windows plugin unless tablet events
  # are off) and patches zstd to need a shared system library: both are switched off.
  (cd "$dir" && "$src/configure" -prefix "$PREFIX" \
      -qt-host-path /usr \
      -release -shared -nomake examples -nomake tests \
      -no-opengl -no-dbus -no-icu -no-zstd -no-openssl \
      -qt-zlib -qt-pcre -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-doubleconversion \
      -no-feature-sql -no-feature-xml -no-feature-printsupport \
      -no-feature-tabletevent -no-feature-vulkan \
      -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
      -DCMAKE_C_FLAGS="$(prefix_map_flags "$src" "$dir")" \
      -DCMAKE_CXX_FLAGS="$(prefix_map_flags "$src" "$dir")" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  cmake --build "$dir" --parallel "$JOBS"
  cmake --install "$dir"
}

# --- SQLite ------------------------------------------------------------------------------------
stage_sqlite() {
  local src dir="$BUILD/sqlite"
  src=$(source_dir sqlite3)
  rm -rf "$dir"
  mkdir -p "$dir"
  # The source package has no amalgamation: make sqlite3.c on the host, then compile it alone.
  (cd "$dir" && "$src/configure" --disable-tcl > configure.log && make -j"$JOBS" sqlite3.c sqlite3.h > make.log)
  "$TRIPLE-gcc-posix" -O2 -DSQLITE_THREADSAFE=1 -DSQLITE_ENABLE_FTS5 -DSQLITE_ENABLE_JSON1 \
      -c "$dir/sqlite3.c" -o "$dir/sqlite3.o"
  rm -f "$dir/libsqlite3.a"
  "$TRIPLE-gcc-ar-posix" rcs "$dir/libsqlite3.a" "$dir/sqlite3.o"
  mkdir -p "$PREFIX/include" "$PREFIX/lib"
  cp "$dir/sqlite3.h" "$dir/sqlite3ext.h" "$PREFIX/include/"
  cp "$dir/libsqlite3.a" "$PREFIX/lib/"
}

# --- GoogleTest --------------------------------------------------------------------------------
stage_gtest() {
  local dir="$BUILD/googletest"
  rm -rf "$dir"
  cmake -S /usr/src/googletest -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_GMOCK=ON > /dev/null
  cmake --build "$dir" --parallel "$JOBS"
  cmake --install "$dir" > /dev/null
}

# --- nlohmann-json (header-only: Debian's headers and CMake package as they are) ---------------
stage_json() {
  mkdir -p "$PREFIX/include" "$PREFIX/share/cmake"
  rm -rf "$PREFIX/include/nlohmann" "$PREFIX/share/cmake/nlohmann_json"
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
  # The package locates its headers relative to itself: prefix/share/cmake/nlohmann_json.
}

# --- libogg + libvorbis (static) ---------------------------------------------------------------
# cmake_static_lib SOURCE BUILD [CMAKE_OPTION...]
cmake_static_lib() {
  local src="$1" dir="$2"
  shift 2
  rm -rf "$dir"
  cmake -S "$src" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN_FILE" \
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" -DBUILD_SHARED_LIBS=OFF \
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON -DBUILD_TESTING=OFF -DINSTALL_DOCS=OFF "$@" > /dev/null
  cmake --build "$dir" --parallel "$JOBS"
  cmake --install "$dir" > /dev/null
}
stage_ogg() { cmake_static_lib "$(source_dir libogg)" "$BUILD/libogg"; }
stage_vorbis() { cmake_static_lib "$(source_dir libvorbis)" "$BUILD/libvorbis"; }

# --- kissfft + libsamplerate (static) -----------------------------------------------------------
# kissfft in float, without its tools and tests (it reads the install folders before it
# defines them: given here, or its headers land below /); libsamplerate without its examples.
stage_kissfft() {
  cmake_static_lib "$(source_dir kissfft)" "$BUILD/kissfft" -DKISSFFT_DATATYPE=float \
      -DKISSFFT_STATIC=ON -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=OFF \
      -DCMAKE_INSTALL_INCLUDEDIR=include -DCMAKE_INSTALL_LIBDIR=lib
}
stage_samplerate() {
  cmake_static_lib "$(source_dir libsamplerate0)" "$BUILD/libsamplerate" \
      -DLIBSAMPLERATE_EXAMPLES=OFF -DLIBSAMPLERATE_INSTALL=ON
}

# --- qtshadertools + qtmultimedia (may fail softly) --------------------------------------------
MULTIMEDIA_NOTE="$CACHE/multimedia-unavailable.txt"
# Qt Multimedia compiles its video shaders with Qt Shader Tools: the host's qsb runs, the
# Windows module provides the CMake functions.
stage_shadertools() {
  local src dir="$BUILD/qtshadertools"
  src=$(source_dir qt6-shadertools)
  rm -rf "$dir"
  mkdir -p "$dir"
  (cd "$dir" && "$PREFIX/bin/qt-configure-module" "$src" -- -G Ninja \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF) > "$dir/configure.log" 2>&1 \
    || { tail -n 40 "$dir/configure.log"; return 1; }
  cmake --build "$dir" --parallel "$JOBS" > "$dir/build.log" 2>&1 \
    || { tail -n 40 "$dir/build.log"; return 1; }
  cmake --install "$dir" > /dev/null
}
stage_multimedia() {
  local src dir="$BUILD/qtmultimedia"
  src=$(source_dir qt6-multimedia)
  rm -rf "$dir"
  mkdir -p "$dir"
  # Windows backend: Media Foundation. Nothing else is available here. Qt looks for some of its
  # libraries by their Windows spelling (Mfplat, ...): MinGW's are lower case, given here.
  local lib="/usr/$TRIPLE/lib" wmf=() name
  for name in MF:mf MFUUID:mfuuid MFPLAT:mfplat MFCORE:mfcore PROPSYS:propsys; do
    wmf+=("-DWMF_${name%%:*}_LIBRARY=$lib/lib${name#*:}.a")
  done
  # The same for headers (<Mferror.h>, "QUrl.h", ...), which Windows finds whatever the case: a
  # forwarding header for each such name.
  local shims="$BUILD/qtmultimedia-headers" header lower inc
  local -a include_dirs=("/usr/$TRIPLE/include" "$PREFIX"/include/Qt*)
  rm -rf "$shims"
  mkdir -p "$shims"
  while IFS= read -r header; do
    lower="${header,,}"
    [ "$header" = "$lower" ] && continue
    for inc in "${include_dirs[@]}"; do
      if [ ! -e "$inc/$header" ] && [ -e "$inc/$lower" ]; then
        mkdir -p "$shims/$(dirname "$header")"
        printf '#include <%s>\n' "$lower" > "$shims/$header"
        break
      fi
    done
  done < <(grep -rhoE '#include\s*[<"][^>"]+\.h[>"]' "$src/src" \
             | sed -E 's/.*[<"]([^>"]+)[>"]/\1/' | sort -u)
  (cd "$dir" && "$PREFIX/bin/qt-configure-module" "$src" -- -G Ninja \
      "${wmf[@]}" -DCMAKE_CXX_FLAGS="-I$shims $(prefix_map_flags "$src" "$dir")" -DFEATURE_ffmpeg=OFF -DFEATURE_gstreamer=OFF -DFEATURE_pulseaudio=OFF \
      -DFEATURE_alsa=OFF -DFEATURE_spatialaudio=OFF -DFEATURE_spatialaudio_quick3d=OFF \
      -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF) > "$dir/configure.log" 2>&1 \
    || { tail -n 40 "$dir/configure.log"; return 1; }
  cmake --build "$dir" --parallel "$JOBS" > "$dir/build.log" 2>&1 \
    || { tail -n 40 "$dir/build.log"; return 1; }
  cmake --install "$dir" > /dev/null
}

stage_multimedia_soft() {
  if [ -e "$STAMPS/multimedia" ]; then
    log "multimedia: done already ($STAMPS/multimedia)"
    return 0
  fi
  # A failed attempt is not repeated on every build: delete the note to try again.
  if [ -e "$MULTIMEDIA_NOTE" ]; then
    log "multimedia: unavailable (delete $MULTIMEDIA_NOTE to try again)"
    cat "$MULTIMEDIA_NOTE"
    return 0
  fi
  # A separate process, so that any failing step ends that stage only.
  local status=0 mm_log="$CACHE/multimedia.log"
  # (pipefail: the status is that of the stages, not of tee)
  "$0" --stage src-shadertools shadertools src-multimedia multimedia 2>&1 | tee "$mm_log" \
    || status=$?
  if [ "$status" -eq 0 ]; then
    rm -f "$MULTIMEDIA_NOTE"
  else
    {
      echo "Qt Multimedia could not be cross-built for Windows ($(date -u +%Y-%m-%dT%H:%M:%SZ))."
      echo "The project builds for Windows without audio. Last output:"
      tail -n 30 "$mm_log"
    } > "$MULTIMEDIA_NOTE"
    log "multimedia: FAILED (soft): see $MULTIMEDIA_NOTE"
    cat "$MULTIMEDIA_NOTE"
  fi
}

ALL_STAGES=(src-qtbase qtbase src-sqlite sqlite gtest json src-ogg ogg src-vorbis vorbis
            src-kissfft kissfft src-samplerate samplerate)

install_packages
if [ "${1:-}" = "--stage" ]; then
  # Only the named stages, e.g. `toolchain.sh --stage sqlite gtest` (their stamps still apply).
  shift
  for s in "$@"; do
    run_stage "$s" "stage_${s//-/_}"
  done
  exit 0
fi
for s in "${ALL_STAGES[@]}"; do
  run_stage "$s" "stage_${s//-/_}"
done
stage_multimedia_soft

log "toolchain ready in $PREFIX"
log "stage times (wall):"
sed 's/^/  /' "$TIMES"
