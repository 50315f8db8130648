# The plug-in library Kelvane.dll.

# The host version rule needs no Windows header: tested natively.
add_library(kelvane_host_gate STATIC host_version_gate.cpp)
target_link_libraries(kelvane_host_gate PUBLIC kelvane_portable)

if(NOT WIN32)
  return()
endif()

# Everything of the library but the fault hook, so that the tests can link a copy that fails on
# request without a hook in the delivered library.
add_library(kelvane_plugin_shell OBJECT
  kelvane.cpp
  becky_api.cpp
  plugin_info.cpp
  past_installers.cpp
  anti_debugging.cpp
  working_folders.cpp
  periodic_check.cpp
)
target_link_libraries(kelvane_plugin_shell PUBLIC kelvane_window kelvane_host_gate kelvane_common_win shell32)

# The exports carry no decoration: i686 stdcall names get theirs stripped at link time.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(KELVANE_STDCALL_NONE "@0")
  set(KELVANE_STDCALL_ONE "@4")
  set(KELVANE_STDCALL_THREE "@12")
else()
  set(KELVANE_STDCALL_NONE "")
  set(KELVANE_STDCALL_ONE "")
  set(KELVANE_STDCALL_THREE "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/kelvane.def.in ${CMAKE_CURRENT_BINARY_DIR}/kelvane.def @ONLY)
# The version resource carries the project's version.
configure_file(${CMAKE_CURRENT_LIST_DIR}/kelvane.rc.in ${CMAKE_CURRENT_BINARY_DIR}/kelvane.rc @ONLY)
set(KELVANE_LIBRARY_RC ${CMAKE_CURRENT_BINARY_DIR}/kelvane.rc CACHE INTERNAL "Resources of the plug-in library")
set(KELVANE_PLUGIN_DEF ${CMAKE_CURRENT_BINARY_DIR}/kelvane.def CACHE INTERNAL "Exports of the plug-in library")

# kelvane_add_plugin_library(TARGET FAULT_SOURCE [ENVIRONMENT_SOURCE]): the library with the given
# fault hook and, for a test copy, a check environment of its own.
function(kelvane_add_plugin_library target fault_source)
  add_library(${target} SHARED
    ${fault_source}
    ${ARGN}
    ${KELVANE_PLUGIN_DEF}
    ${KELVANE_LIBRARY_RC}
    ${KELVANE_WINDOW_RC}
  )
  target_link_libraries(${target} PRIVATE kelvane_plugin_shell)
  set_target_properties(${target} PROPERTIES PREFIX "")
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/plugin)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--kill-at)
  endif()
endfunction()

kelvane_add_plugin_library(Kelvane ${CMAKE_CURRENT_LIST_DIR}/injected_fault_none.cpp)
