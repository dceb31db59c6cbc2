# Parvo.exe's resources (version block, icon, manifest) and the per-user
# installer, from the product values in ui/context/app.json and the bundle
# icons in ui/context/icons/.
set(PARVO_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
set(PARVO_PACKAGING ${PARVO_ROOT}/packaging/windows)
set(PARVO_RC_ICON ${PARVO_ROOT}/ui/context/icons/icon.ico)
set(PARVO_RC_MANIFEST ${PARVO_PACKAGING}/parvo.exe.manifest)
enable_language(RC)

string(JSON PARVO_COPYRIGHT GET "${PARVO_APP_JSON}" copyright)
# The fixed version has four numbers: 0.1.70 becomes 0,1,70,0.
string(REPLACE "." ";" PARVO_RC_VERSION "${PARVO_VERSION}")
list(LENGTH PARVO_RC_VERSION PARVO_RC_VERSION_PARTS)
while(PARVO_RC_VERSION_PARTS LESS 4)
  list(APPEND PARVO_RC_VERSION 0)
  math(EXPR PARVO_RC_VERSION_PARTS "${PARVO_RC_VERSION_PARTS} + 1")
endwhile()
string(REPLACE ";" "," PARVO_RC_VERSION "${PARVO_RC_VERSION}")

set(PARVO_RC ${CMAKE_BINARY_DIR}/generated/parvo.rc)
configure_file(${PARVO_PACKAGING}/parvo.rc.in ${PARVO_RC} @ONLY)
set_source_files_properties(${PARVO_RC} PROPERTIES
  OBJECT_DEPENDS "${PARVO_RC_ICON};${PARVO_RC_MANIFEST}")
target_sources(parvo_windows PRIVATE ${PARVO_RC})

# The installer packs Parvo.exe and the WebView2 loader copied beside it.
find_program(PARVO_MAKENSIS makensis REQUIRED)
set(PARVO_INSTALLER ${CMAKE_BINARY_DIR}/${PARVO_PRODUCT_NAME}-${PARVO_VERSION}-setup.exe)
add_custom_command(
  OUTPUT ${PARVO_INSTALLER}
  COMMAND ${PARVO_MAKENSIS} -V2 -WX -INPUTCHARSET UTF8
          -DPRODUCT=${PARVO_PRODUCT_NAME} -DVERSION=${PARVO_VERSION} -DIDENTIFIER=${PARVO_IDENTIFIER}
          -DCOPYRIGHT=${PARVO_COPYRIGHT}
          -DEXE=$<TARGET_FILE:parvo_windows>
          -DLOADER=$<TARGET_FILE_DIR:parvo_windows>/WebView2Loader.dll
          -DICON=${PARVO_RC_ICON} -DOUTFILE=${PARVO_INSTALLER}
          ${PARVO_PACKAGING}/installer.nsi
  DEPENDS parvo_windows ${PARVO_PACKAGING}/installer.nsi ${PARVO_RC_ICON}
  COMMENT "Packing ${PARVO_PRODUCT_NAME}-${PARVO_VERSION}-setup.exe"
  VERBATIM)
add_custom_target(parvo_installer ALL DEPENDS ${PARVO_INSTALLER})
