# What both window hosts share: the injected scripts, the application context
# and the window layer above the engine.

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
if(WIN32)
  set(PARVO_HOST_PLATFORM src/host/startup_thread_win32.cpp src/host/win32_error.cpp)
else()
  set(PARVO_HOST_PLATFORM src/host/startup_thread_posix.cpp)
endif()
add_library(parvo_host_core STATIC
  src/host/asset_server.cpp
  src/host/bridge.cpp
  src/host/engine_data_folder.cpp
  src/host/link_opener.cpp
  src/host/navigation_policy.cpp
  src/host/page_source.cpp
  src/host/permissions.cpp
  src/host/private_folder.cpp
  src/host/restart_budget.cpp
  src/host/taskbar_edges.cpp
  src/host/window_geometry.cpp
  src/host/window_ops.cpp
  ${PARVO_HOST_PLATFORM})
target_link_libraries(parvo_host_core PUBLIC parvo_backend parvo_context)


# Only a developer's build may take the page from the development server
# (PARVO_DEV_SERVER=1 at run time); the shipped programs never do.
option(PARVO_DEV_SERVER "Let PARVO_DEV_SERVER=1 load the page from the Vite server" OFF)
if(PARVO_DEV_SERVER)
  # Public: the tests see which kind of build they check.
  target_compile_definitions(parvo_host_core PUBLIC PARVO_DEV_SERVER)
endif()
