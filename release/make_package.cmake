# Makes the release package:
#   cmake -DZIP=zip -DLIBRARY=Kelvane.dll -DUPDATER=Kelvanew.exe -DREADMES="Readme-en.txt;Readme-ja.txt"
#         -DVERSION_TEXT=TEXT -DHOME_URL=ADDRESS -DWITH_KEYS=ON|OFF -DRELEASE_TIME=SECONDS
#         [-DOSSLSIGNCODE=osslsigncode -DOPENSSL=openssl -DSIGNING_CERT=CERT.pem -DSIGNING_KEY=KEY
#          -DSIGNING_MODULE=PKCS11_MODULE -DTIMESTAMP_URL=ADDRESS]
#         -DSTAGING=DIR -DPACKAGE=X.zip -P make_package.cmake
# WITH_KEYS says whether the library trusts publishers' keys: the read-mes' lines marked "[keys]"
# are kept for such a library, those marked "[no keys]" for one that takes pages unsigned.
# With SIGNING_CERT the library and the updater are signed with Authenticode (SIGNING_KEY a key
# file, or a PKCS#11 URI of a key in the token whose module SIGNING_MODULE names), time-stamped by
# TIMESTAMP_URL when given; the lines marked "[code-signed]" are then kept, with @PUBLISHER@ the
# certificate's common name as the elevation prompt shows it, else those marked "[not code-signed]".
# RELEASE_TIME, in seconds since 1970, is the time every entry carries (see release_time.cmake).
# The same inputs give the same bytes: fixed entry order, times and permissions, nothing of the
# machine or the moment recorded; a signature without a time stamp carries RELEASE_TIME as its time.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${STAGING})
file(MAKE_DIRECTORY ${STAGING}/PlugIns/Kelvane)
file(COPY_FILE ${LIBRARY} ${STAGING}/PlugIns/Kelvane.dll)
file(COPY_FILE ${UPDATER} ${STAGING}/PlugIns/Kelvane/Kelvanew.exe)

# A time stamp vouches that the signature was made while the certificate was valid, so that it stays
# valid after the certificate expires; it is the one thing that differs from one signing to the next.
function(sign_binary binary)
  if(SIGNING_MODULE)
    set(key_source -pkcs11module ${SIGNING_MODULE})
  endif()
  if(TIMESTAMP_URL)
    set(time_source -ts ${TIMESTAMP_URL})
  else()
    set(time_source -time ${RELEASE_TIME})
  endif()
  execute_process(COMMAND ${OSSLSIGNCODE} sign ${key_source} -certs ${SIGNING_CERT} -key "${SIGNING_KEY}" -h sha256
                          -n Kelvane -i ${HOME_URL} ${time_source} -in ${binary} -out ${binary}.signed
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(RENAME ${binary}.signed ${binary})
  # A signature made is not yet one that holds: a key of another certificate, or a chain cut
  # short, signs without complaint. The certificate and its chain are taken as the anchors, so
  # that what is checked is the signature itself; Windows then checks the chain to its root.
  execute_process(COMMAND ${OSSLSIGNCODE} verify -CAfile ${SIGNING_CERT} -in ${binary}
                  RESULT_VARIABLE verified OUTPUT_VARIABLE verify_output ERROR_VARIABLE verify_output)
  if(NOT verified EQUAL 0)
    message(FATAL_ERROR "The Authenticode signature of ${binary} does not verify:\n${verify_output}")
  endif()
endfunction()

# Windows names the publisher by the signing certificate's common name.
function(read_publisher result)
  execute_process(COMMAND ${OPENSSL} x509 -in ${SIGNING_CERT} -noout -subject -nameopt multiline,utf8,-esc_msb
                  OUTPUT_VARIABLE subject COMMAND_ERROR_IS_FATAL ANY)
  if(NOT subject MATCHES "\n *commonName *= ([^\n]+)")
    message(FATAL_ERROR "The code-signing certificate ${SIGNING_CERT} names no common name")
  endif()
  set(${result} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()

if(WITH_KEYS)
  set(kept_lines "keys")
  set(dropped_lines "no keys")
else()
  set(kept_lines "no keys")
  set(dropped_lines "keys")
endif()
if(SIGNING_CERT)
  sign_binary(${STAGING}/PlugIns/Kelvane.dll)
  sign_binary(${STAGING}/PlugIns/Kelvane/Kelvanew.exe)
  read_publisher(PUBLISHER)
  list(APPEND kept_lines "code-signed")
  list(APPEND dropped_lines "not code-signed")
else()
  list(APPEND kept_lines "not code-signed")
  list(APPEND dropped_lines "code-signed")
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
  foreach(mark IN LISTS dropped_lines)
    string(REGEX REPLACE "\n\\[${mark}\\][^\n]*" "" text "${text}")
  endforeach()
  foreach(mark IN LISTS kept_lines)
    string(REPLACE "\n[${mark}]" "\n" text "${text}")
  endforeach()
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
