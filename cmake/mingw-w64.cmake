# Cross-build for 64-bit Windows with mingw-w64 (posix thread model, so that
# std::thread exists), linked statically so the programs run under Wine alone.
# PARVO_WINDOWS_DEPS names the folder where scripts/windows-deps.sh installed
# the cross-built libraries (yaml-cpp, googletest, the json headers).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PARVO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PARVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PARVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PARVO_MINGW}-windres)
set(CMAKE_AR ${PARVO_MINGW}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${PARVO_MINGW}-gcc-ranlib-posix CACHE FILEPATH "")

# Pass the deps folder on to try_compile projects.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PARVO_WINDOWS_DEPS)
set(CMAKE_FIND_ROOT_PATH /usr/${PARVO_MINGW})
if(PARVO_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${PARVO_WINDOWS_DEPS})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# In C++23 mode GCC 12 emits std::type_info::operator== inline while the
# static libstdc++ also defines it; the two are the same function.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--allow-multiple-definition")
set(CMAKE_CXX_STANDARD_LIBRARIES "-luuid" CACHE STRING "")

# Tests and discovery run the programs under Wine.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
endif()
