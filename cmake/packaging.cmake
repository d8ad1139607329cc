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

# What a Debian maintainer ships beside the programs: the machine-readable copyright with the
# notices of the libraries compiled in, the changelog and the software centres' entry (both made
# from CHANGELOG.md, so they never disagree with it), and the batch tool's bash completion.
set(qv_package_id org.quorvane.quorvane)
set(qv_package_docs ${CMAKE_BINARY_DIR}/package-docs)
set(qv_maintainer "Quorvane maintainers <maintainers@users.noreply.c-seed-52e63c3f.example>")
set(qv_metainfo ${qv_package_docs}/${qv_package_id}.metainfo.xml)
add_custom_command(
    OUTPUT ${qv_package_docs}/changelog.gz ${qv_metainfo}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${qv_package_docs}
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DVERSION=${PROJECT_VERSION}
            -DMAINTAINER=${qv_maintainer} -DDEBIAN_OUT=${qv_package_docs}/changelog
            -DMETAINFO_IN=${PROJECT_SOURCE_DIR}/packaging/quorvane.metainfo.xml.in
            -DMETAINFO_OUT=${qv_metainfo} -P ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    # -n: no name or time stamp inside, so the same changelog always gives the same bytes.
    COMMAND gzip -9nf ${qv_package_docs}/changelog
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/packaging/quorvane.metainfo.xml.in
            ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
    COMMENT "Debian changelog and AppStream releases from CHANGELOG.md"
    VERBATIM)
add_custom_target(qv_package_docs ALL DEPENDS ${qv_package_docs}/changelog.gz ${qv_metainfo})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${qv_package_docs}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/quorvane)
install(FILES ${qv_metainfo} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
if(TARGET quorvane-cli)
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/quorvane-cli.bash
            DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME quorvane-cli)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Quorvane")
set(CPACK_PACKAGE_CONTACT ${qv_maintainer})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configuration console for a WiFi temperature and humidity monitoring terminal")
# The summary is the first line of the field; this is the text below it, in lines Debian's tools
# show unwrapped (at most 80 columns).
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
       "Quorvane opens a serial port, connects to the terminal, reads its running\n"
       "and network parameters into a form, downloads edited values back and sends\n"
       "the terminal into working mode. quorvane-cli does the same for many\n"
       "terminals at once from the command line, and quorvane-sim stands in for the\n"
       "terminal on a pseudo-terminal, so the console can be tried without hardware.\n"
       "Serial ports need membership of the dialout group.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Libraries from dpkg-shlibdeps; the font is for the Chinese texts and Qt's translations for the
# buttons of its own dialogs, both found at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-wqy-microhei, qt6-translations-l10n")
include(CPack)
