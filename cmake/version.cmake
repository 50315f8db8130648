# The plug-in's version, derived once from the project's: 1.2.3.4 is "1.234" to users and 1234 in
# a manifest page's "kelvanever=", which plug-ins compare as a number. So every part after the
# first is one digit: 1.0.1.10 would count as 10110, above 1.0.2.0's 1020.
foreach(part MINOR PATCH TWEAK)
  if(NOT "${PROJECT_VERSION_${part}}" MATCHES "^[0-9]$")
    message(FATAL_ERROR "The project version ${PROJECT_VERSION} needs four parts, each after the first a single digit")
  endif()
endforeach()
# Cached for the scripts that read a build tree's settings (scripts/demo-cycle.sh).
set(KELVANE_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}${PROJECT_VERSION_PATCH}${PROJECT_VERSION_TWEAK}"
    CACHE INTERNAL "The plug-in's version as users see it")
math(EXPR version_number
     "${PROJECT_VERSION_MAJOR} * 1000 + ${PROJECT_VERSION_MINOR} * 100 + ${PROJECT_VERSION_PATCH} * 10 + ${PROJECT_VERSION_TWEAK}")
set(KELVANE_VERSION_NUMBER ${version_number} CACHE INTERNAL "The plug-in's version as manifest pages count it")
