# Compiler settings and helper functions shared by every directory.

if(WIN32)
  # Windows 7 is the oldest supported system (CNG, WinHTTP).
  add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                          _WIN32_WINNT=0x0601 WINVER=0x0601)
  add_compile_options(-Wall -Wextra -Wno-cast-function-type -Wno-missing-field-initializers)
  # Deliverables import system DLLs only.
  add_link_options(-static -static-libgcc -static-libstdc++)
  # The release ships without symbols: half the size, nothing a user's machine needs. Without
  # the link time in its headers, the same sources give the same bytes (a reproducible package).
  add_link_options($<$<CONFIG:Release>:-s> $<$<CONFIG:Release>:-Wl,--no-insert-timestamp>)
  # Optimised for size: the deliverables' time goes into waiting for the network, the disk, the
  # system's CNG and the user, and a digest of 64 MiB takes as long as with -O2. The x86_64 build
  # that the tests run is compiled alike. Comes after CMake's -O2/-O3, so it wins.
  add_compile_options($<$<CONFIG:Release,RelWithDebInfo>:-Os>)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_compile_options(-Wa,-mbig-obj)
  endif()
else()
  add_compile_options(-Wall -Wextra)
  if(KELVANE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
  endif()
endif()

# GoogleTest from the sources of Debian's googletest package, built with each toolchain.
set(KELVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
function(kelvane_use_gtest)
  if(NOT TARGET gtest)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(${KELVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  endif()
endfunction()

# kelvane_add_native_test(NAME SOURCES... LIBS ...): a GoogleTest suite for the native build.
# kelvane_add_wine_test(NAME SOURCES... LIBS ...): a GoogleTest suite for the win64 build, run
#   under Wine by ctest through the cross-compiling emulator, as one ctest test.
function(kelvane_add_native_test name)
  if(WIN32)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  kelvane_use_gtest()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endfunction()

function(kelvane_add_wine_test name)
  if(NOT WIN32 OR NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  kelvane_use_gtest()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} gmock gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  if(ARG_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ARG_ENVIRONMENT}")
  endif()
endfunction()
