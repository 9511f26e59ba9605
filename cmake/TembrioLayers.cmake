# The layers, bottom up: common → the core (settings, index, segmenter, search, kontakt) →
# messages → usecases → app and cli. tembrio_check_layers(TARGETS ... FORBIDDEN ...) fails the
# configure when one of TARGETS links one of FORBIDDEN, directly or through another library.
function(_tembrio_linked_libraries target out)
    set(seen ${${out}})
    get_target_property(direct ${target} LINK_LIBRARIES)
    get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
    foreach(lib IN LISTS direct interface)
        if(lib AND TARGET ${lib} AND NOT lib IN_LIST seen)
            list(APPEND seen ${lib})
            _tembrio_linked_libraries(${lib} seen)
        endif()
    endforeach()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(tembrio_check_layers)
    cmake_parse_arguments(L "" "" "TARGETS;FORBIDDEN" ${ARGN})
    foreach(target IN LISTS L_TARGETS)
        set(linked "")
        _tembrio_linked_libraries(${target} linked)
        foreach(upper IN LISTS L_FORBIDDEN)
            if(upper IN_LIST linked)
                message(FATAL_ERROR
                    "${target} links ${upper}: a lower layer may not use a higher one")
            endif()
        endforeach()
    endforeach()
endfunction()
