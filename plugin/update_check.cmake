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
endif()
