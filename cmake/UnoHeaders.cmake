# C++ headers of the LibreOffice UNO types a target uses, generated at build time by the SDK's cppumaker.
set(LO_PROGRAM /usr/lib/libreoffice/program)
set(LO_SDK /usr/lib/libreoffice/sdk)

# mtimport_uno_headers(TARGET <name> TYPES <type>...): a custom target <name> that writes the headers of the
# given types into ${CMAKE_CURRENT_BINARY_DIR}/unoheaders; that folder is returned in <name>_DIR.
function(mtimport_uno_headers)
  cmake_parse_arguments(ARG "" "TARGET" "TYPES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/unoheaders)
  list(TRANSFORM ARG_TYPES PREPEND "-T" OUTPUT_VARIABLE type_options)
  add_custom_command(
    OUTPUT ${dir}/stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
    COMMAND ${LO_SDK}/bin/cppumaker -Gc -O${dir} ${type_options}
            ${LO_PROGRAM}/types.rdb ${LO_PROGRAM}/types/offapi.rdb
    COMMAND ${CMAKE_COMMAND} -E touch ${dir}/stamp
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating UNO headers for ${ARG_TARGET}"
    VERBATIM)
  add_custom_target(${ARG_TARGET} DEPENDS ${dir}/stamp)
  set(${ARG_TARGET}_DIR ${dir} PARENT_SCOPE)
endfunction()
