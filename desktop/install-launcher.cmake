# Runs at install time (see CMakeLists.txt here): links bin/nimbra to the program in the installed
# application directory and writes the menu entry that starts it.

# `path` as the one argument of an Exec= value: in double quotes with ", `, $ and \ escaped, "%"
# doubled, then the string-value escape of the backslash. Control characters have no place here.
function(nimbra_quote_exec_argument path out)
    if(path MATCHES "[\n\r\t]")
        message(FATAL_ERROR "nimbra: cannot name a path with a line break or tab in a desktop entry: ${path}")
    endif()
    string(REPLACE "\\" "\\\\" quoted "${path}")
    string(REPLACE "\"" "\\\"" quoted "${quoted}")
    string(REPLACE "`" "\\`" quoted "${quoted}")
    string(REPLACE "$" "\\$" quoted "${quoted}")
    string(REPLACE "%" "%%" quoted "${quoted}")
    string(REPLACE "\\" "\\\\" quoted "${quoted}")
    set(${out} "\"${quoted}\"" PARENT_SCOPE)
endfunction()

# A relative link, so that a staged install (DESTDIR) or a moved prefix still resolves. The
# program finds its pages through its own resolved path, not through the link. Both files are made
# in the build tree first and installed from there like every other file.
file(REMOVE_RECURSE "${NIMBRA_DESKTOP_STAGING}")
file(MAKE_DIRECTORY "${NIMBRA_DESKTOP_STAGING}")
file(CREATE_LINK "../${NIMBRA_INSTALL_APP_DIR}/nimbra" "${NIMBRA_DESKTOP_STAGING}/nimbra" SYMBOLIC)
file(INSTALL "${NIMBRA_DESKTOP_STAGING}/nimbra" DESTINATION "${CMAKE_INSTALL_PREFIX}/bin")

nimbra_quote_exec_argument("${CMAKE_INSTALL_PREFIX}/bin/nimbra" NIMBRA_EXEC)
configure_file("${NIMBRA_DESKTOP_TEMPLATE}" "${NIMBRA_DESKTOP_STAGING}/nimbra.desktop" @ONLY)
file(INSTALL "${NIMBRA_DESKTOP_STAGING}/nimbra.desktop"
    DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications"
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
