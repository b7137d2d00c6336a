# Cross-builds the Windows programs on Debian with mingw-w64 (the POSIX
# threads variant, g++-mingw-w64-x86-64-posix, for std::thread):
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#     -DCURLING_NATIVE=OFF -DCURLING_TESTS=OFF -DCURLING_BENCHMARKS=OFF
# scripts/build-windows.sh does this and packs the player.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Eigen is header-only: the host's copy serves the target as well.
set(Eigen3_DIR /usr/share/eigen3/cmake CACHE PATH "Eigen's CMake package")

# The processor the programs need: x86-64-v2 (SSE4.2, which every processor
# that runs Windows 11 has) unless CURLING_WIN_MARCH says otherwise, such as
# x86-64-v3 (AVX2, FMA), which makes the network passes faster.
if(NOT CURLING_WIN_MARCH)
  set(CURLING_WIN_MARCH x86-64-v2)
endif()
# Win64 aligns the stack to 16 bytes only, and GCC puts 32-byte AVX values
# there with aligned moves (GCC bug 54412); the assembler then writes
# unaligned moves instead, so that an AVX build cannot fault on them.
set(CMAKE_C_FLAGS_INIT "-march=${CURLING_WIN_MARCH} -Wa,-muse-unaligned-vector-move")
set(CMAKE_CXX_FLAGS_INIT "-march=${CURLING_WIN_MARCH} -Wa,-muse-unaligned-vector-move")

# Each .exe carries the C++ runtime, libgcc and winpthreads, so that it needs
# no DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
