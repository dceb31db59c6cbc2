# The window host on Win32 and WebView2: Parvo.exe, a GUI-subsystem program,
# with the page's assets compiled in and WebView2Loader.dll beside it. The
# SDK's header and loader come from the deps folder (scripts/windows-deps.sh).
include(cmake/host-core.cmake)

set(PARVO_WEBVIEW2_INCLUDE ${PARVO_WINDOWS_DEPS}/include/webview2)
set(PARVO_WEBVIEW2_LOADER ${PARVO_WINDOWS_DEPS}/bin/WebView2Loader.dll)
if(NOT EXISTS ${PARVO_WEBVIEW2_INCLUDE}/WebView2.h OR NOT EXISTS ${PARVO_WEBVIEW2_LOADER})
  message(FATAL_ERROR "The WebView2 SDK is not in ${PARVO_WINDOWS_DEPS}: run scripts/windows-deps.sh.")
endif()

add_executable(parvo_windows WIN32
  src/host/main_win32.cpp
  src/host/run.cpp
  src/host/application.cpp
  src/host/webview_win32.cpp
  src/host/win32_dpi.cpp
  src/host/win32_environment_options.cpp
  src/host/win32_frame.cpp
  src/host/win32_loader.cpp)
set_target_properties(parvo_windows PROPERTIES OUTPUT_NAME Parvo)
target_include_directories(parvo_windows PRIVATE ${PARVO_WEBVIEW2_INCLUDE})
# The SDK's header carries MSVC pragmas.
target_compile_options(parvo_windows PRIVATE -Wno-unknown-pragmas)
# wWinMain, with no console of its own; the main thread's stack reserves
# 1 MiB, as an executable's does by default on Windows (mingw makes it 2).
target_link_options(parvo_windows PRIVATE -municode -mwindows -Wl,--stack,1048576)
target_link_libraries(parvo_windows PRIVATE parvo_host_core dwmapi gdi32 ole32 shell32 shlwapi user32)
# The loader is loaded at run time from the executable's folder.
add_custom_command(TARGET parvo_windows POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${PARVO_WEBVIEW2_LOADER} $<TARGET_FILE_DIR:parvo_windows>
  VERBATIM)

# The executable's resources (version block, icons, manifest), where present.
include(${CMAKE_SOURCE_DIR}/cmake/windows-resources.cmake OPTIONAL)
