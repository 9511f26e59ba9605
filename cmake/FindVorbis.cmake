# Finds libvorbisfile with the libvorbis and libogg it needs.
#
# Defines Vorbis_FOUND and the imported target Vorbis::vorbisfile (which brings vorbis and ogg
# along). pkg-config is asked first where it is available; the plain search below also finds the
# libraries of a cross-build prefix listed in CMAKE_FIND_ROOT_PATH / CMAKE_PREFIX_PATH, static or
# shared.
find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND AND NOT CMAKE_CROSSCOMPILING)
    pkg_check_modules(PC_VORBISFILE QUIET vorbisfile)
endif()

find_path(Vorbis_INCLUDE_DIR NAMES vorbis/vorbisfile.h HINTS ${PC_VORBISFILE_INCLUDE_DIRS})
find_path(Ogg_INCLUDE_DIR NAMES ogg/ogg.h HINTS ${PC_VORBISFILE_INCLUDE_DIRS})
find_library(Vorbis_vorbisfile_LIBRARY NAMES vorbisfile libvorbisfile
             HINTS ${PC_VORBISFILE_LIBRARY_DIRS})
find_library(Vorbis_vorbis_LIBRARY NAMES vorbis libvorbis HINTS ${PC_VORBISFILE_LIBRARY_DIRS})
find_library(Ogg_LIBRARY NAMES ogg libogg HINTS ${PC_VORBISFILE_LIBRARY_DIRS})

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(Vorbis
    REQUIRED_VARS Vorbis_vorbisfile_LIBRARY Vorbis_vorbis_LIBRARY Ogg_LIBRARY
                  Vorbis_INCLUDE_DIR Ogg_INCLUDE_DIR)

if(Vorbis_FOUND)
    if(NOT TARGET Ogg::ogg)
        add_library(Ogg::ogg UNKNOWN IMPORTED)
        set_target_properties(Ogg::ogg PROPERTIES
            IMPORTED_LOCATION "${Ogg_LIBRARY}"
            INTERFACE_INCLUDE_DIRECTORIES "${Ogg_INCLUDE_DIR}")
    endif()
    if(NOT TARGET Vorbis::vorbis)
        add_library(Vorbis::vorbis UNKNOWN IMPORTED)
        set_target_properties(Vorbis::vorbis PROPERTIES
            IMPORTED_LOCATION "${Vorbis_vorbis_LIBRARY}"
            INTERFACE_INCLUDE_DIRECTORIES "${Vorbis_INCLUDE_DIR}"
            INTERFACE_LINK_LIBRARIES Ogg::ogg)
    endif()
    if(NOT TARGET Vorbis::vorbisfile)
        add_library(Vorbis::vorbisfile UNKNOWN IMPORTED)
        set_target_properties(Vorbis::vorbisfile PROPERTIES
            IMPORTED_LOCATION "${Vorbis_vorbisfile_LIBRARY}"
            INTERFACE_INCLUDE_DIRECTORIES "${Vorbis_INCLUDE_DIR}"
            INTERFACE_LINK_LIBRARIES Vorbis::vorbis)
    endif()
endif()

mark_as_advanced(Vorbis_INCLUDE_DIR Ogg_INCLUDE_DIR Vorbis_vorbisfile_LIBRARY
                 Vorbis_vorbis_LIBRARY Ogg_LIBRARY)
