# Tests of a Windows cross build, run under Wine by ctest (tests/wine/run_under_wine.sh).
#
# - GoogleTest is built here from Debian's sources (/usr/src/googletest, package googletest).
# - Each test program is one ctest test: Wine starts in a fraction of a second, but once per test
#   case would add minutes. gtest_discover_tests() is defined below to mean exactly that, so the
#   test folders' own CMakeLists serve both builds unchanged.
# - The Linux side of the serial tests (qv-pty-peer, quorvane-sim) and the Linux station that shares
#   a journal with a Windows one (quorvane-cli) come from a native build of this tree in
#   linux-side/, made as part of this build.
# - One Wine prefix, made by the first test and kept in the build folder (about 700 MB).

set(QUORVANE_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
if(NOT EXISTS ${QUORVANE_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${QUORVANE_GTEST_SOURCE} (Debian package googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# Defines GTest::gtest and GTest::gtest_main, as find_package(GTest) does.
add_subdirectory(${QUORVANE_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

include(ExternalProject)
set(qv_linux_side ${CMAKE_BINARY_DIR}/linux-side)
ExternalProject_Add(qv_linux_side
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${qv_linux_side}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANE_BUILD_UI=OFF -DQUORVANE_BUILD_BENCH=OFF
               -DQUORVANE_TEST_MODULES=wine
    BUILD_COMMAND ${CMAKE_COMMAND} --build ${qv_linux_side} --parallel 1 --target qv-pty-peer quorvane-sim
                                                                               quorvane-cli
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${qv_linux_side}/tests/wine/qv-pty-peer ${qv_linux_side}/sim/quorvane-sim
                     ${qv_linux_side}/cli/quorvane-cli)

set(qv_wine_runner ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh)
set(qv_wine_environment WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix)

add_test(NAME wine_prefix COMMAND ${qv_wine_runner} --prepare)
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${qv_wine_environment}"
                                            LABELS wine TIMEOUT 300)

# quorvane_wine_test(TARGET [PEER | SIM [SIM_ARGS ...]] [DISPLAY] [NAME name] [ENVIRONMENT ...]
#                    [LABELS ...])
#   PEER: COM1 is a pty served by qv-pty-peer; SIM: COM1 is quorvane-sim's pty, started with
#   SIM_ARGS. DISPLAY: the program shows windows, on a virtual display of its own (xvfb-run).
#   NAME: the test's name, by default the target's (a program run a second time needs another);
#   ENVIRONMENT: more VAR=value for the program, which Wine passes on.
function(quorvane_wine_test target)
    cmake_parse_arguments(arg "PEER;SIM;DISPLAY" "NAME" "LABELS;SIM_ARGS;ENVIRONMENT" ${ARGN})
    if(NOT arg_NAME)
        set(arg_NAME ${target})
    endif()
    set(command ${qv_wine_runner} $<TARGET_FILE:${target}>)
    if(arg_DISPLAY)
        set(command xvfb-run -a -s "-screen 0 1280x1024x24" ${command})
    endif()
    if(arg_PEER)
        set(command ${qv_linux_side}/tests/wine/qv-pty-peer -- ${command})
    elseif(arg_SIM)
        set(sim_args "")
        foreach(sim_arg ${arg_SIM_ARGS})
            list(APPEND sim_args --sim-arg ${sim_arg})
        endforeach()
        set(command ${qv_linux_side}/tests/wine/qv-pty-peer --sim ${qv_linux_side}/sim/quorvane-sim ${sim_args}
                    -- ${command})
    endif()
    # One at a time: mapping COM1 restarts the prefix's wineserver, which would end any other run.
    add_test(NAME ${arg_NAME} COMMAND ${command})
    set(environment ${qv_wine_environment} ${arg_ENVIRONMENT})
    set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${environment}"
                                                LABELS "wine;${arg_LABELS}" TIMEOUT 300 RESOURCE_LOCK wine)
    if(arg_PEER OR arg_SIM)
        add_dependencies(${target} qv_linux_side)
    endif()
endfunction()

# The test folders' registration, as one Wine test per program; only LABELS is kept.
function(gtest_discover_tests target)
    cmake_parse_arguments(arg "" "" "PROPERTIES" ${ARGN})
    set(labels "")
    list(FIND arg_PROPERTIES LABELS at)
    if(at GREATER -1)
        math(EXPR at "${at} + 1")
        list(GET arg_PROPERTIES ${at} labels)
    endif()
    quorvane_wine_test(${target} LABELS ${labels})
endfunction()
