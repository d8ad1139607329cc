# The Debian package: quorvane_<version>_amd64.deb with the console, the simulated terminal and the
# batch tool when it is built, the desktop entry, the icons, and a man page per program. Built by
# scripts/package.sh (cpack -G DEB). The programs and the desktop entry install where their targets
# are defined; this file adds what only the package needs.
include(GNUInstallDirs)

set(qv_packaged_programs quorvane quorvane-sim)
if(TARGET quorvane-cli)
    list(APPEND qv_packaged_programs quorvane-cli)
endif()
install(TARGETS quorvane-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET quorvane-cli)
    install(TARGETS quorvane-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Man pages from each program's --help and --version (help2man), gzipped as Debian keeps them.
find_program(QUORVANE_HELP2MAN help2man)
find_program(QUORVANE_GZIP gzip)
if(QUORVANE_HELP2MAN AND QUORVANE_GZIP)
    set(qv_man_dir ${CMAKE_BINARY_DIR}/man)
    set(qv_man_pages "")
    set(qv_man_name_quorvane "configuration console for a WiFi temperature and humidity terminal")
    set(qv_man_name_quorvane-sim "a simulated temperature and humidity terminal on a serial line")
    set(qv_man_name_quorvane-cli "the terminal's parameters from the command line, in batches")
    foreach(program ${qv_packaged_programs})
        set(page ${qv_man_dir}/${program}.1)
        set(include ${PROJECT_SOURCE_DIR}/cmake/man/${program}.h2m)
        set(include_option "")
        set(include_file "")
        if(EXISTS ${include})
            set(include_option --include=${include})
            set(include_file ${include})
        endif()
        add_custom_command(
            OUTPUT ${page}.gz
            COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_man_dir}
            COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY ${QUORVANE_HELP2MAN}
                    --no-info --no-discard-stderr --section=1 "--name=${qv_man_name_${program}}"
                    ${include_option} --output=${page} $<TARGET_FILE:${program}>
            COMMAND ${QUORVANE_GZIP} -9nf ${page}
            DEPENDS ${program} ${include_file}
            COMMENT "Man page of ${program}"
            VERBATIM)
        list(APPEND qv_man_pages ${page}.gz)
    endforeach()
    add_custom_target(qv_man_pages ALL DEPENDS ${qv_man_pages})
    install(FILES ${qv_man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
    message(STATUS "help2man or gzip not found: no man pages (scripts/package.sh installs help2man)")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT "Quorvane maintainers <maintainers@users.noreply.c-seed-52e63c3f.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration console for a WiFi temperature and humidity monitoring terminal")
# The summary is the first line of the field; this is the text below it.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Quorvane opens a serial port, connects to the terminal, reads its running and network\n"
       "parameters into a form, downloads edited values back and sends the terminal into working\n"
       "mode. quorvane-sim stands in for the terminal on a pseudo-terminal, so the console can be\n"
       "tried without hardware. Serial ports need membership of the dialout group.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Libraries from dpkg-shlibdeps; the font is for the Chinese texts, which Qt finds at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-wqy-microhei)
include(CPack)
