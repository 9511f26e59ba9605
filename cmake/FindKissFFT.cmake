# Finds kissfft built for float samples (Debian's libkissfft-dev, or a static cross-build).
#
# Defines KissFFT_FOUND and the imported target KissFFT::kissfft. The plain search finds the
# library of a cross-build prefix listed in CMAKE_FIND_ROOT_PATH / CMAKE_PREFIX_PATH as well.
find_path(KissFFT_INCLUDE_DIR NAMES kiss_fftr.h PATH_SUFFIXES kissfft)
find_library(KissFFT_LIBRARY NAMES kissfft-float libkissfft-float)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(KissFFT REQUIRED_VARS KissFFT_LIBRARY KissFFT_INCLUDE_DIR)

if(KissFFT_FOUND AND NOT TARGET KissFFT::kissfft)
    add_library(KissFFT::kissfft UNKNOWN IMPORTED)
    set(_kissfft_definitions kiss_fft_scalar=float)
    # A shared kissfft marks its functions for import; a static one must not.
    if(KissFFT_LIBRARY MATCHES "\\.(so|dylib|dll\\.a)$")
        list(APPEND _kissfft_definitions KISS_FFT_SHARED)
    endif()
    set_target_properties(KissFFT::kissfft PROPERTIES
        IMPORTED_LOCATION "${KissFFT_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${KissFFT_INCLUDE_DIR}"
        INTERFACE_COMPILE_DEFINITIONS "${_kissfft_definitions}")
endif()

mark_as_advanced(KissFFT_INCLUDE_DIR KissFFT_LIBRARY)
