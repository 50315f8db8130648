# The update check's own parts, linked into the plug-in library.

# Its decisions need no Windows header: built (and tested) natively too.
add_library(kelvane_check_rules STATIC
  ${CMAKE_CURRENT_LIST_DIR}/file_date_stamp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_schedule.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_flow.cpp
)
target_link_libraries(kelvane_check_rules PUBLIC kelvane_manifest)

if(WIN32)
  # The connection object: WinHTTP, asynchronous, with the window's messages pumped while it waits.
  add_library(kelvane_http STATIC ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
  target_link_libraries(kelvane_http PUBLIC kelvane_common_win winhttp)

  # The built-in address, clock, draws and record key, and the generator the draws come from. The
  # library's test copy links an object of its own that defines the same functions, so the
  # built-in member of this archive is then never taken.
  add_library(kelvane_check_environment STATIC
    ${CMAKE_CURRENT_LIST_DIR}/check_environment_built_in.cpp
    ${CMAKE_CURRENT_LIST_DIR}/shared_random.cpp
  )
  target_link_libraries(kelvane_check_environment PUBLIC kelvane_check_rules kelvane_portable)

  # The check itself: from the fetch to the hand-off, reporting through the window's interface.
  add_library(kelvane_update_check STATIC
    ${CMAKE_CURRENT_LIST_DIR}/update_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/installer_download.cpp
  )
  target_link_libraries(kelvane_update_check PUBLIC
    kelvane_http kelvane_check_rules kelvane_check_environment kelvane_dialogs kelvane_common_win)
endif()
