# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (posix threads, which std::thread
# needs). The Windows toolchain built by scripts/windows/toolchain.sh lives in
# ${TEMBRIO_WINDOWS_CACHE:-$HOME/.cache/tembrio-windows}/prefix; its Qt, SQLite, GoogleTest and
# audio libraries are found there, everything else in the mingw sysroot.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TEMBRIO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TEMBRIO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TEMBRIO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${TEMBRIO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${TEMBRIO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${TEMBRIO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The toolchain file is read again for every try_compile, where only the environment is certain
# to be the same: the prefix comes from there (or the default cache folder).
if(DEFINED ENV{TEMBRIO_WINDOWS_PREFIX} AND NOT "$ENV{TEMBRIO_WINDOWS_PREFIX}" STREQUAL "")
    set(TEMBRIO_WINDOWS_PREFIX "$ENV{TEMBRIO_WINDOWS_PREFIX}")
elseif(DEFINED ENV{TEMBRIO_WINDOWS_CACHE} AND NOT "$ENV{TEMBRIO_WINDOWS_CACHE}" STREQUAL "")
    set(TEMBRIO_WINDOWS_PREFIX "$ENV{TEMBRIO_WINDOWS_CACHE}/prefix")
else()
    set(TEMBRIO_WINDOWS_PREFIX "$ENV{HOME}/.cache/tembrio-windows/prefix")
endif()

set(CMAKE_FIND_ROOT_PATH /usr/${TEMBRIO_MINGW_TRIPLE} ${TEMBRIO_WINDOWS_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${TEMBRIO_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Programs built here that the build itself runs (e.g. the segmenter's data builder) run under
# Wine. Debian 12 has no /usr/bin/wine64, only the loader below.
if(EXISTS /usr/lib/wine/wine64)
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
else()
    find_program(TEMBRIO_WINE64 NAMES wine64 wine)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${TEMBRIO_WINE64})
endif()
