# The update check's own parts, linked into the plug-in library.
if(WIN32)
  # The connection object: WinHTTP, asynchronous, with the window's messages pumped while it waits.
  add_library(kelvane_http STATIC ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
  target_link_libraries(kelvane_http PUBLIC kelvane_common_win winhttp)
endif()
