# tembrio_add_windows_resources(TARGET DESCRIPTION): gives a Windows executable the program icon,
# the manifest (UTF-8 code page, long paths) and version information from the project version.
function(tembrio_add_windows_resources target description)
    if(NOT WIN32)
        return()
    endif()
    set(TEMBRIO_RC_NAME ${target})
    set(TEMBRIO_RC_DESCRIPTION "${description}")
    set(TEMBRIO_RC_ICON ${PROJECT_SOURCE_DIR}/app/resources/tembrio.ico)
    set(TEMBRIO_RC_MANIFEST ${PROJECT_SOURCE_DIR}/app/resources/tembrio.manifest)
    set(rc_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/app/resources/tembrio.rc.in ${rc_file} @ONLY)
    target_sources(${target} PRIVATE ${rc_file})
    set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS
                 ${TEMBRIO_RC_ICON} ${TEMBRIO_RC_MANIFEST})
    if(MSVC)
        # The manifest comes from the resource file, not from the linker.
        target_link_options(${target} PRIVATE /MANIFEST:NO)
    endif()
endfunction()
