# Finds libsamplerate (Debian's libsamplerate0-dev, or a static cross-build).
#
# Defines SampleRate_FOUND and the imported target SampleRate::samplerate. The plain search finds
# the library of a cross-build prefix listed in CMAKE_FIND_ROOT_PATH / CMAKE_PREFIX_PATH as well.
find_path(SampleRate_INCLUDE_DIR NAMES samplerate.h)
find_library(SampleRate_LIBRARY NAMES samplerate libsamplerate)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SampleRate
    REQUIRED_VARS SampleRate_LIBRARY SampleRate_INCLUDE_DIR)

if(SampleRate_FOUND AND NOT TARGET SampleRate::samplerate)
    add_library(SampleRate::samplerate UNKNOWN IMPORTED)
    set_target_properties(SampleRate::samplerate PROPERTIES
        IMPORTED_LOCATION "${SampleRate_LIBRARY}"
        INTERFACE_INCLUDE_DIRECTORIES "${SampleRate_INCLUDE_DIR}")
endif()

mark_as_advanced(SampleRate_INCLUDE_DIR SampleRate_LIBRARY)
