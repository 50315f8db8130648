# The publishers whose signature a manifest page needs before the plug-in acts on it: each public
# key as 128 upper-case hexadecimal digits (X then Y of its ECDSA P-256 point), comma-separated, so
# that a publisher can rotate keys; empty, pages are taken unsigned. There is no default key: a
# built-in key whose private half nobody holds would make every installed copy refuse every page
# for good. `kelvane-publish keygen` makes a key pair and prints the public key in this form.
set(KELVANE_TRUSTED_KEYS "" CACHE STRING "Public keys whose signature a manifest page needs (comma-separated)")
string(REGEX REPLACE "[ \t\r\n]" "" trusted_keys "${KELVANE_TRUSTED_KEYS}")
if(trusted_keys AND NOT trusted_keys MATCHES "^[0-9A-F]+(,[0-9A-F]+)*$")
  message(FATAL_ERROR "KELVANE_TRUSTED_KEYS must be public keys of 128 upper-case hexadecimal digits, comma-separated")
endif()
string(REPLACE "," ";" trusted_key_list "${trusted_keys}")
foreach(key IN LISTS trusted_key_list)
  string(LENGTH "${key}" key_length)
  if(NOT key_length EQUAL 128)
    message(FATAL_ERROR "KELVANE_TRUSTED_KEYS: a public key has 128 hexadecimal digits, not ${key_length}")
  endif()
endforeach()

# A mistyped key has the right form but is no point of the curve: no private key matches it.
# Only the native publishing tool can tell, so the check is made when one has been built.
find_program(KELVANE_PUBLISH_TOOL kelvane-publish NO_DEFAULT_PATH
  PATHS ${KELVANE_NATIVE_BUILD_DIR}/tools ${CMAKE_BINARY_DIR}/tools ${CMAKE_SOURCE_DIR}/build/native/tools
  DOC "Native kelvane-publish that checks the trusted keys at configure time")
list(LENGTH trusted_key_list trusted_key_count)
if(trusted_key_count EQUAL 0)
  message(STATUS "Kelvane: no trusted publisher keys: manifest pages are taken unsigned")
elseif(EXISTS "${KELVANE_PUBLISH_TOOL}")
  execute_process(COMMAND ${KELVANE_PUBLISH_TOOL} check-key ${trusted_keys}
                  RESULT_VARIABLE key_check ERROR_VARIABLE key_fault ERROR_STRIP_TRAILING_WHITESPACE)
  if(NOT key_check EQUAL 0)
    string(REPLACE "kelvane-publish: " "" key_fault "${key_fault}")
    message(FATAL_ERROR "KELVANE_TRUSTED_KEYS: ${key_fault}")
  endif()
  message(STATUS "Kelvane: ${trusted_key_count} trusted publisher key(s), each a point of P-256: manifest pages must be signed by one of them")
else()
  message(STATUS "Kelvane: ${trusted_key_count} trusted publisher key(s), not checked against the curve without a native kelvane-publish: manifest pages must be signed by one of them")
endif()

# Only the plug-in's check environment and the updater's keys read it: a build with other keys
# compiles two files again.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/trusted_keys.h
     CONTENT "// Generated from KELVANE_TRUSTED_KEYS.\n#pragma once\n\nnamespace kelvane::settings {\n\ninline constexpr wchar_t kTrustedPublicKeys[] = L\"${trusted_keys}\";\n\n}  // namespace kelvane::settings\n" @ONLY)
