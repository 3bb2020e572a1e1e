# Cross-build for 64-bit Windows with Debian's mingw-w64 tool chain.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
# The posix thread model variant of the compiler is the one with std::thread
# and std::mutex; either variant builds this project, prefer posix if present.
find_program(PELLUCIDE_MINGW_CXX NAMES ${triple}-g++-posix ${triple}-g++ REQUIRED)
find_program(PELLUCIDE_MINGW_CC NAMES ${triple}-gcc-posix ${triple}-gcc REQUIRED)
set(CMAKE_C_COMPILER ${PELLUCIDE_MINGW_CC})
set(CMAKE_CXX_COMPILER ${PELLUCIDE_MINGW_CXX})
set(CMAKE_RC_COMPILER ${triple}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${triple})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The programs run where no mingw runtime DLLs are installed.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
