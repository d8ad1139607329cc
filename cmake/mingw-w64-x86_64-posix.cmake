# Cross build for 64-bit Windows with MinGW-w64 (Debian: g++-mingw-w64-x86-64-posix):
#   cmake -S . -B build/windows -G Ninja --toolchain cmake/mingw-w64-x86_64-posix.cmake
# The POSIX-thread compilers, because the win32-thread ones have no std::mutex, std::thread or
# std::condition_variable. Programs link -static, so nothing but the .exe has to ship.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUORVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUORVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUORVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QUORVANE_MINGW_TRIPLET}-windres)

# Libraries, headers and packages from the MinGW tree only, never the host's /usr/include.
set(CMAKE_FIND_ROOT_PATH /usr/${QUORVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# These programs are tested under Wine and shipped stripped: function names and line tables make
# a backtrace, and full debugging information cost a third more compile time (the largest test
# batch: 18.7 s of CPU with -g1, 22 to 28 s with -g, 15.7 s with none) and tenfold objects.
set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O2 -g1 -DNDEBUG"
    CACHE STRING "Flags of the RelWithDebInfo build")

# toml++ and CLI11 are used header-only here. Their headers are copied from the host into a folder
# of the build tree that holds nothing else, and find_package() finds them there through small
# package files, so the code that uses them needs no cross-build case of its own.
set(QUORVANE_HEADER_ONLY_ROOT ${CMAKE_BINARY_DIR}/header-only)
if(NOT CMAKE_IN_TRY_COMPILE)
    include(${CMAKE_CURRENT_LIST_DIR}/header-only-deps.cmake)
endif()
