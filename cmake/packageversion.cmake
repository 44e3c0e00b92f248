# The package version, from one place: the project version names the last
# release; a build from any other commit adds "+git<commits>.<hash>", so that
# every newer build compares greater (dpkg --compare-versions) than the one
# before it and than the release. A build at the commit tagged v<version>, or
# outside git, is the project version itself. -DVKM_PACKAGE_VERSION=...
# overrides it (a build from a source archive).
#
# Sets VKM_PACKAGE_VERSION_FULL (and VKM_PACKAGE_COMMIT for a build between
# releases); cmake runs again when HEAD moves.
set(VKM_PACKAGE_VERSION "" CACHE STRING "The package version (empty: from the project version and git)")
set(_vkm_version ${PROJECT_VERSION})
find_package(Git QUIET)
if(VKM_PACKAGE_VERSION)
    set(_vkm_version ${VKM_PACKAGE_VERSION})
elseif(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE _rc ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=7 HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _hash OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} describe --exact-match --tags --match v${PROJECT_VERSION} HEAD
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} RESULT_VARIABLE _untagged OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0 AND _untagged)
        set(_vkm_version "${PROJECT_VERSION}+git${_count}.${_hash}")
        set(VKM_PACKAGE_COMMIT ${_hash})
    endif()
    # a commit, checkout or reset appends to HEAD's reflog: configure again
    foreach(_what logs/HEAD HEAD)
        execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --git-path ${_what}
            WORKING_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
        if(_path AND NOT IS_ABSOLUTE ${_path})
            set(_path ${PROJECT_SOURCE_DIR}/${_path})
        endif()
        if(_path AND EXISTS ${_path})
            set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_path})
        endif()
    endforeach()
endif()
set(VKM_PACKAGE_VERSION_FULL ${_vkm_version})
message(STATUS "vkm package version ${VKM_PACKAGE_VERSION_FULL}")
