# SQLite and libpq for the MinGW build: the static libraries scripts/mingw-deps.sh builds from
# Debian's source packages, in the prefix it prints (QUORVANE_MINGW_DEPS). They are imported here
# under the names the Linux build's find modules give them, so the code that links them is the same
# on both builds; the stock find modules are not used, since they look only in the toolchain's
# MinGW tree and PostgreSQL's would want the server's headers too.
set(QUORVANE_MINGW_DEPS "" CACHE PATH "Prefix of scripts/mingw-deps.sh: SQLite and libpq for the MinGW build")
if(NOT QUORVANE_MINGW_DEPS)
    return()
endif()
foreach(file include/sqlite3.h include/libpq-fe.h lib/libsqlite3.a lib/libpq.a)
    if(NOT EXISTS ${QUORVANE_MINGW_DEPS}/${file})
        message(FATAL_ERROR "No ${file} in QUORVANE_MINGW_DEPS (${QUORVANE_MINGW_DEPS}): "
                            "give the prefix scripts/mingw-deps.sh prints")
    endif()
endforeach()

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
    IMPORTED_LOCATION ${QUORVANE_MINGW_DEPS}/lib/libsqlite3.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUORVANE_MINGW_DEPS}/include)

# A static libpq brings its Windows imports along: Winsock, SSPI's authentication (secur32), the
# profile folder of its password file (shell32) and the security calls of src/port (advapi32).
add_library(PostgreSQL::PostgreSQL STATIC IMPORTED)
set_target_properties(PostgreSQL::PostgreSQL PROPERTIES
    IMPORTED_LOCATION ${QUORVANE_MINGW_DEPS}/lib/libpq.a
    INTERFACE_INCLUDE_DIRECTORIES ${QUORVANE_MINGW_DEPS}/include
    INTERFACE_LINK_LIBRARIES "ws2_32;secur32;shell32;advapi32")
