# The time every entry of the release package carries, so that the same sources pack to the same
# bytes in any build tree: SOURCE_DATE_EPOCH when the builder sets it, as reproducible builds do,
# else the time of the commit the sources are at, which a release's version bump moves on by
# itself. Sets release_time, in seconds since 1970.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(release_time "$ENV{SOURCE_DATE_EPOCH}")
else()
  find_package(Git QUIET)
  if(Git_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
                    OUTPUT_VARIABLE release_time OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A commit, a checkout or a reset moves the time: configure again when HEAD moves.
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${CMAKE_SOURCE_DIR} rev-parse --path-format=absolute
                            --git-path logs/HEAD
                    OUTPUT_VARIABLE head_log OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(EXISTS "${head_log}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${head_log}")
    endif()
  endif()
endif()
# A zip entry's time starts in 1980.
if(NOT release_time MATCHES "^[0-9]+$" OR release_time LESS 315532800)
  message(FATAL_ERROR "The release package's entries need a time: build from a git checkout, or set "
                      "SOURCE_DATE_EPOCH to seconds since 1970, from 1980 on")
endif()
