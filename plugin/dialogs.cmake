# The settings' value rules need no Windows header: built (and tested) natively too.
add_library(kelvane_setting_values STATIC setting_values.cpp)
target_link_libraries(kelvane_setting_values PUBLIC kelvane_portable)

if(WIN32)
  # Message dialogs, the don't-show-again store, the settings file and the protected password.
  add_library(kelvane_dialogs STATIC
    plugin_module.cpp
    visual_styles.cpp
    window_fonts.cpp
    message_dialogs.cpp
    dsa_dialogs.cpp
    settings_file.cpp
    password_protection.cpp
  )
  target_link_libraries(kelvane_dialogs PUBLIC
    kelvane_setting_values kelvane_common_win comctl32 crypt32 advapi32 user32 gdi32)
endif()
