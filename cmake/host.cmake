# The window host on WebKitGTK, with the page's assets compiled in.
find_package(PkgConfig REQUIRED)
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)

include(cmake/host-core.cmake)

add_executable(parvo
  src/host/main.cpp
  src/host/run.cpp
  src/host/application.cpp
  src/host/webview_gtk.cpp)
target_link_libraries(parvo PRIVATE parvo_host_core PkgConfig::WEBKIT)

# A bare WebKitGTK window for comparing start-up times; not built by default.
add_executable(bare_window EXCLUDE_FROM_ALL tests/host/bare_window.cpp)
target_link_libraries(bare_window PRIVATE parvo_context PkgConfig::WEBKIT)

