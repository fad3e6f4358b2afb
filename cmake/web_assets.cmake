# Builds the pages (web/, npm) and packs their output into generated/app_assets.cpp.
# Without a web project the table is empty and the program serves nothing.
add_executable(halvo-asset-pack serve/pack/asset_pack.cpp)
target_link_libraries(halvo-asset-pack PRIVATE PkgConfig::BROTLI)

set(HALVO_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/app_assets.cpp)
set(HALVO_WEB_DIST ${CMAKE_BINARY_DIR}/web-dist)
option(HALVO_WEB "Build the pages with npm and embed them" ON)
if(HALVO_WEB AND EXISTS ${CMAKE_SOURCE_DIR}/web/package.json)
  file(GLOB_RECURSE HALVO_WEB_INPUTS CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/src/*
    ${CMAKE_SOURCE_DIR}/web/public/*
    ${CMAKE_SOURCE_DIR}/web/scripts/*
    ${CMAKE_SOURCE_DIR}/web/*.html
    ${CMAKE_SOURCE_DIR}/web/*.ts
    ${CMAKE_SOURCE_DIR}/web/*.json)
  list(FILTER HALVO_WEB_INPUTS EXCLUDE REGEX "/node_modules/|/dist/|\\.test\\.(tsx?|mjs)$")
  add_custom_command(
    OUTPUT ${HALVO_WEB_DIST}/.stamp
    # With the Node scripts/install-deps brought when the system's is too old for the build tools.
    COMMAND ${CMAKE_SOURCE_DIR}/scripts/with-node npm run --silent build -- --outDir ${HALVO_WEB_DIST} --emptyOutDir
    COMMAND ${CMAKE_COMMAND} -E touch ${HALVO_WEB_DIST}/.stamp
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/web
    DEPENDS ${HALVO_WEB_INPUTS}
    COMMENT "Building the pages"
    VERBATIM)
  set(HALVO_WEB_STAMP ${HALVO_WEB_DIST}/.stamp)
else()
  file(MAKE_DIRECTORY ${HALVO_WEB_DIST})
  set(HALVO_WEB_STAMP)
endif()

add_custom_command(
  OUTPUT ${HALVO_ASSETS_CPP}
  COMMAND halvo-asset-pack ${HALVO_WEB_DIST} ${HALVO_ASSETS_CPP}
  DEPENDS halvo-asset-pack ${HALVO_WEB_STAMP}
  COMMENT "Packing the pages"
  VERBATIM)

# The application configuration (identity, main window, security policy, capabilities, updater),
# compiled in as text and read once by build_app_context.
set(HALVO_APP_CONFIG ${CMAKE_SOURCE_DIR}/web/app.config.json)
if(EXISTS ${HALVO_APP_CONFIG})
  file(READ ${HALVO_APP_CONFIG} HALVO_APP_CONFIG_TEXT)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HALVO_APP_CONFIG})
else()
  set(HALVO_APP_CONFIG_TEXT "{}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/cmake/app_config.cpp.in ${CMAKE_BINARY_DIR}/generated/app_config.cpp @ONLY)
target_sources(halvo_native PRIVATE ${CMAKE_BINARY_DIR}/generated/app_config.cpp)
