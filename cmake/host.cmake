# The window host on WebKitGTK, with the page's assets compiled in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)

# The scripts injected into every page, compiled in from their own files so
# the page's tests can load the same text.
set(PARVO_HOST_JS ${CMAKE_SOURCE_DIR}/src/host/bridge_init.js ${CMAKE_SOURCE_DIR}/src/host/link_click.js)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PARVO_HOST_JS})
file(READ ${CMAKE_SOURCE_DIR}/src/host/bridge_init.js PARVO_BRIDGE_JS)
file(READ ${CMAKE_SOURCE_DIR}/src/host/link_click.js PARVO_LINK_CLICK_JS)
configure_file(src/host/host_scripts.hpp.in ${CMAKE_BINARY_DIR}/generated/host/host_scripts.hpp @ONLY)

# The application context: the built page and ui/context/, compiled in.
include(cmake/context.cmake)

# The window layer without the toolkit: bridge, permissions, window
# operations, link opener, asset answers, start-up thread.
add_library(parvo_host_core STATIC
  src/host/asset_server.cpp
  src/host/bridge.cpp
  src/host/link_opener.cpp
  src/host/permissions.cpp
  src/host/startup_thread_posix.cpp
  src/host/window_ops.cpp)
target_link_libraries(parvo_host_core PUBLIC parvo_backend parvo_context)

add_executable(parvo
  src/host/main.cpp
  src/host/run.cpp
  src/host/application.cpp
  src/host/webview_gtk.cpp)
target_link_libraries(parvo PRIVATE parvo_host_core PkgConfig::WEBKIT)

# A bare WebKitGTK window for comparing start-up times; not built by default.
add_executable(bare_window EXCLUDE_FROM_ALL tests/host/bare_window.cpp)
target_link_libraries(bare_window PRIVATE parvo_context PkgConfig::WEBKIT)

