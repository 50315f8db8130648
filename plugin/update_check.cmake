# The update check's own parts, linked into the plug-in library.

# The manifest codec and the safe-name rule: no Windows header, so the native tests and the
# publishing tool use the very same code.
add_library(kelvane_manifest STATIC
  ${CMAKE_CURRENT_LIST_DIR}/update_manifest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installer_file_name.cpp
)
target_link_libraries(kelvane_manifest PUBLIC kelvane_portable)

if(WIN32)
  # The connection object: WinHTTP, asynchronous, with the window's messages pumped while it waits.
  add_library(kelvane_http STATIC ${CMAKE_CURRENT_LIST_DIR}/http_client.cpp)
  target_link_libraries(kelvane_http PUBLIC kelvane_common_win winhttp)
endif()
