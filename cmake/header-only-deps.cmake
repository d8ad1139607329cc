# toml++ and CLI11 for a cross build: their headers alone, in ${QUORVANE_HEADER_ONLY_ROOT}/include,
# with package files that find_package(tomlplusplus) and find_package(CLI11) load. The host's
# packages (Debian libtomlplusplus-dev, libcli11-dev) supply the headers; nothing else of /usr/include
# becomes visible.
set(qv_header_only_include ${QUORVANE_HEADER_ONLY_ROOT}/include)

foreach(dep "tomlplusplus;toml++;toml++/toml.h;TOML_HEADER_ONLY=1"
            "CLI11;CLI;CLI/CLI.hpp;")
    list(GET dep 0 package)
    list(GET dep 1 folder)
    list(GET dep 2 probe)
    list(GET dep 3 definition)
    if(NOT EXISTS /usr/include/${probe})
        continue()
    endif()
    file(COPY /usr/include/${folder} DESTINATION ${qv_header_only_include})
    set(config_dir ${QUORVANE_HEADER_ONLY_ROOT}/lib/cmake/${package})
    file(WRITE ${config_dir}/${package}Config.cmake
         "if(NOT TARGET ${package}::${package})\n"
         "    add_library(${package}::${package} INTERFACE IMPORTED)\n"
         "    set_target_properties(${package}::${package} PROPERTIES\n"
         "        INTERFACE_INCLUDE_DIRECTORIES \"${qv_header_only_include}\"\n"
         "        INTERFACE_COMPILE_DEFINITIONS \"${definition}\")\n"
         "endif()\n")
    set(${package}_DIR ${config_dir} CACHE PATH "Header-only ${package} for the cross build" FORCE)
endforeach()
