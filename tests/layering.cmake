# The include layering, run by CTest (test "layering"):
#
#     cmake -DROOT=<source root> -DWIDGET_HEADERS=<dir;dir> -P tests/layering.cmake
#
# Every library exports the source root as an include folder, so the compiler
# accepts any include from anywhere; this check keeps the layers. A folder may
# include its own headers and those of the folders below it:
#
#     core <- link <- ui <- editors, service <- app
#
# and tools, sim, tests and bench sit above them all. core and link include
# no header of the Qt widget modules (WIDGET_HEADERS: their include folders).
# Each violation is printed as "file: #include ... (folder may use ...)".

cmake_minimum_required(VERSION 3.25)

set(may_use_core core)
set(may_use_link core link)
set(may_use_ui core link ui)
set(may_use_editors core link ui editors)
set(may_use_service core link ui service)
set(may_use_app core link ui editors service app)
set(below_all core link ui editors service app)
foreach(top tools sim tests bench)
    set(may_use_${top} ${below_all} ${top})
endforeach()
set(folders ${below_all} tools sim tests bench)
set(widget_free core link)

if(NOT ROOT)
    message(FATAL_ERROR "layering.cmake: ROOT (the source root) is not set")
endif()

set(violations 0)
foreach(folder IN LISTS folders)
    file(GLOB_RECURSE sources RELATIVE "${ROOT}" "${ROOT}/${folder}/*.h" "${ROOT}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        get_filename_component(dir "${ROOT}/${source}" DIRECTORY)
        file(STRINGS "${ROOT}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*).*$" "\\1;\\2" parsed "${line}")
            list(GET parsed 0 kind)
            list(GET parsed 1 header)
            set(target "")
            if(kind STREQUAL "\"")
                # A header beside the source (or reached by ../) belongs to the
                # folder it resolves into; otherwise the first path component
                # names the folder below the source root.
                if(EXISTS "${dir}/${header}")
                    get_filename_component(resolved "${dir}/${header}" REALPATH)
                    get_filename_component(root_real "${ROOT}" REALPATH)
                    file(RELATIVE_PATH resolved "${root_real}" "${resolved}")
                    string(REGEX MATCH "^[^/]+" target "${resolved}")
                else()
                    string(REGEX MATCH "^[^/]+" first "${header}")
                    if(header MATCHES "/" AND first IN_LIST folders)
                        set(target "${first}")
                    endif()
                endif()
                if(target AND target IN_LIST folders AND NOT target IN_LIST may_use_${folder})
                    list(JOIN may_use_${folder} ", " allowed)
                    message("${source}: ${line} (${folder} may use ${allowed})")
                    math(EXPR violations "${violations} + 1")
                endif()
            elseif(folder IN_LIST widget_free)
                foreach(widgets IN LISTS WIDGET_HEADERS)
                    get_filename_component(module "${widgets}" NAME)
                    if(EXISTS "${widgets}/${header}" OR header MATCHES "^${module}/")
                        message("${source}: ${line} (${folder} includes no widget header)")
                        math(EXPR violations "${violations} + 1")
                        break()
                    endif()
                endforeach()
            endif()
        endforeach()
    endforeach()
endforeach()

if(violations GREATER 0)
    message(FATAL_ERROR "layering: ${violations} include(s) across the layers")
endif()
message("layering: every include keeps to its layer")
