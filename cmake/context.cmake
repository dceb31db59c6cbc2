# The application context compiled in: context data from ui/context/ and the
# built page from ui/dist/ (run "npm run build" in ui/ first).
find_program(PARVO_NODE node REQUIRED)
if(WIN32)
  # Cross-built into the deps folder by scripts/windows-deps.sh, static.
  find_path(PARVO_BROTLI_INCLUDE brotli/decode.h REQUIRED)
  find_library(PARVO_BROTLIDEC NAMES brotlidec-static brotlidec REQUIRED)
  find_library(PARVO_BROTLICOMMON NAMES brotlicommon-static brotlicommon REQUIRED)
  add_library(parvo_brotli INTERFACE)
  target_include_directories(parvo_brotli INTERFACE ${PARVO_BROTLI_INCLUDE})
  target_link_libraries(parvo_brotli INTERFACE ${PARVO_BROTLIDEC} ${PARVO_BROTLICOMMON})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(parvo_brotli INTERFACE)
  target_link_libraries(parvo_brotli INTERFACE PkgConfig::BROTLI)
endif()

set(PARVO_DIST ${CMAKE_SOURCE_DIR}/ui/dist)
if(NOT EXISTS ${PARVO_DIST}/index.html)
  message(FATAL_ERROR "The page is not built: run \"npm run build\" in ui/ first (scripts/build.sh does).")
endif()
# Re-globbed on every build, so new hashed file names of the page are picked up.
file(GLOB_RECURSE PARVO_DIST_FILES CONFIGURE_DEPENDS ${PARVO_DIST}/*)
file(GLOB PARVO_CONTEXT_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/ui/context/*.json)

set(PARVO_APP_ASSETS ${CMAKE_BINARY_DIR}/generated/app_assets.cpp)
add_custom_command(
  OUTPUT ${PARVO_APP_ASSETS}
  COMMAND ${PARVO_NODE} ${CMAKE_SOURCE_DIR}/ui/scripts/embed-context.mjs
          ${PARVO_DIST} ${CMAKE_SOURCE_DIR}/ui/context ${PARVO_APP_ASSETS}
  DEPENDS ${CMAKE_SOURCE_DIR}/ui/scripts/embed-context.mjs ${PARVO_DIST_FILES} ${PARVO_CONTEXT_FILES}
  COMMENT "Embedding the page and the application context"
  VERBATIM)

add_library(parvo_context STATIC src/host/app_context.cpp ${PARVO_APP_ASSETS})
target_include_directories(parvo_context PUBLIC src)
target_link_libraries(parvo_context PRIVATE parvo_brotli)
