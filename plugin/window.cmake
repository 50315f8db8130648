# The settings and progress window. The stage lines need no Windows header: built (and tested)
# natively too.
add_library(kelvane_stage_lines STATIC stage_lines.cpp)
target_link_libraries(kelvane_stage_lines PUBLIC kelvane_portable)

if(WIN32)
  add_library(kelvane_window STATIC
    form1.cpp
    form1_layout.cpp
    install_label.cpp
    group_panel.cpp
    window_base.cpp
    stage_marks.cpp
    keyboard_navigation.cpp
    window_class.cpp
  )
  target_link_libraries(kelvane_window PUBLIC
    kelvane_stage_lines kelvane_dialogs kelvane_update_check comctl32 shell32 user32 gdi32)
  # Resources inside a static library are dropped by the linker: the library that links the
  # window adds this script to its own sources.
  set(KELVANE_WINDOW_RC ${CMAKE_CURRENT_SOURCE_DIR}/form1.rc CACHE INTERNAL "Resources of the plug-in's window")
endif()
