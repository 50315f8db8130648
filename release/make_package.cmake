# Makes the release package:
#   cmake -DZIP=zip -DLIBRARY=Kelvane.dll -DUPDATER=Kelvanew.exe -DREADMES="Readme-en.txt;Readme-ja.txt"
#         -DVERSION_TEXT=TEXT -DHOME_URL=ADDRESS -DWITH_KEYS=ON|OFF -DRELEASE_TIME=SECONDS
#         -DSTAGING=DIR -DPACKAGE=X.zip -P make_package.cmake
# WITH_KEYS says whether the library trusts publishers' keys: the read-mes' lines marked "[keys]"
# are kept for such a library, those marked "[no keys]" for one that takes pages unsigned.
# RELEASE_TIME, in seconds since 1970, is the time every entry carries (see release_time.cmake).
# The same inputs give the same bytes: fixed entry order, times and permissions, nothing of the
# machine or the moment recorded.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING}/PlugIns/Kelvane)
file(COPY_FILE ${LIBRARY} ${STAGING}/PlugIns/Kelvane.dll)
file(COPY_FILE ${UPDATER} ${STAGING}/PlugIns/Kelvane/Kelvanew.exe)

if(WITH_KEYS)
  set(kept_lines "keys")
  set(dropped_lines "no keys")
else()
  set(kept_lines "no keys")
  set(dropped_lines "keys")
endif()

# Notepad reads UTF-8 as such on every Windows only with the byte-order mark (without it, older
# ones take the system's code page), and before Windows 10 shows a text whose lines end in LF
# alone as one long line.
string(ASCII 239 187 191 byte_order_mark)
set(entries PlugIns/Kelvane.dll PlugIns/Kelvane/Kelvanew.exe)
foreach(readme IN LISTS READMES)
  get_filename_component(name ${readme} NAME)
  # The mark first, the line ends last: a text read into CMake and written out again loses its CRs.
  file(READ ${readme} text)
  string(REGEX REPLACE "\n\\[${dropped_lines}\\][^\n]*" "" text "${text}")
  string(REPLACE "\n[${kept_lines}]" "\n" text "${text}")
  file(WRITE ${STAGING}/${name}.lf "${byte_order_mark}${text}")
  configure_file(${STAGING}/${name}.lf ${STAGING}/${name} @ONLY NEWLINE_STYLE CRLF)
  file(REMOVE ${STAGING}/${name}.lf)
  list(APPEND entries ${name})
endforeach()

foreach(entry IN LISTS entries)
  file(CHMOD ${STAGING}/${entry} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
execute_process(COMMAND touch -d "@${RELEASE_TIME}" ${entries} WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)

# zip adds to an archive that exists; -X leaves out owner and access times, -D folder entries.
file(REMOVE ${PACKAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZIP} -q -X -D -9 ${PACKAGE} ${entries}
                WORKING_DIRECTORY ${STAGING} COMMAND_ERROR_IS_FATAL ANY)
