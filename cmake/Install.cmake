# `cmake --install` and the Debian packages (cpack, `--target package`).
# Layout under the prefix: bin/ the two programs, share/wompelcar/ the assets
# (the programs look there, relative to their own bin/), share/doc/ the docs,
# the desktop entry and icon, and the server's systemd unit.
include(GNUInstallDirs)

# Debian keeps games in /usr/games (scripts/build-deb.sh sets "games"); the
# assets are found from either, as ../share/wompelcar.
set(WOMPEL_GAME_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "Where the game's program is installed")

# Man pages and the changelog are installed gzipped, as Debian wants them.
set(WOMPEL_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${WOMPEL_PACKAGING_OUT})
foreach(file man/wompelcar.6 man/wompelcar-server.8 changelog)
  get_filename_component(name ${file} NAME)
  add_custom_command(OUTPUT ${WOMPEL_PACKAGING_OUT}/${name}.gz
    COMMAND gzip -9nc ${PROJECT_SOURCE_DIR}/packaging/${file} > ${WOMPEL_PACKAGING_OUT}/${name}.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/${file} VERBATIM)
  list(APPEND WOMPEL_PACKAGING_FILES ${WOMPEL_PACKAGING_OUT}/${name}.gz)
endforeach()
add_custom_target(wompel_packaging_files ALL DEPENDS ${WOMPEL_PACKAGING_FILES})

if(TARGET wompelcar)
  install(TARGETS wompelcar RUNTIME DESTINATION ${WOMPEL_GAME_BINDIR} COMPONENT game)
  install(FILES ${WOMPEL_PACKAGING_OUT}/wompelcar.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)
endif()
# The demo scenes are for the tests and benchmarks that run from the source tree.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ DESTINATION ${CMAKE_INSTALL_DATADIR}/wompelcar COMPONENT data
        PATTERN "demo*.json" EXCLUDE)
# The web pages' script and stylesheet, for the game's embedded server.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/web/ DESTINATION ${CMAKE_INSTALL_DATADIR}/wompelcar/web COMPONENT data)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/wompelcar.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/wompelcar.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game
        FILES_MATCHING PATTERN "*.md")

foreach(package wompelcar wompelcar-data wompelcar-server)
  if(package STREQUAL "wompelcar")
    set(component game)
  elseif(package STREQUAL "wompelcar-data")
    set(component data)
  else()
    set(component server)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${WOMPEL_PACKAGING_OUT}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

if(TARGET wompelcar-server)
  install(TARGETS wompelcar-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${WOMPEL_PACKAGING_OUT}/wompelcar-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8
          COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/wompelcar-server.service
          DESTINATION lib/systemd/system COMPONENT server)
  # Copied to /etc/default by the package's postinst (kept if the admin has one).
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/wompelcar-server.default
          DESTINATION ${CMAKE_INSTALL_DATADIR}/wompelcar-server COMPONENT server)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/server-api.md
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/wompelcar-server COMPONENT server)
  # The level data of the run checks and the bot opponents, so the server
  # works without the game's data package.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/assets/ghosts/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/wompelcar-server/ghosts COMPONENT server)
  # The web pages' script and stylesheet, and the game's pictures they show.
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/server/web/
          DESTINATION ${CMAKE_INSTALL_DATADIR}/wompelcar-server/web COMPONENT server)
  file(GLOB WOMPEL_WEB_PICTURES ${PROJECT_SOURCE_DIR}/assets/sprites/car_chassis.svg
       ${PROJECT_SOURCE_DIR}/assets/sprites/car_wheel_0.svg ${PROJECT_SOURCE_DIR}/assets/sprites/car_topbox_paint0.svg
       ${PROJECT_SOURCE_DIR}/assets/sprites/ui_kronkorken.svg ${PROJECT_SOURCE_DIR}/assets/sprites/map_card_*.svg
       ${PROJECT_SOURCE_DIR}/assets/sprites/map_town_open.svg ${PROJECT_SOURCE_DIR}/assets/sprites/map_landmark_*.svg
       ${PROJECT_SOURCE_DIR}/assets/sprites/bg_*_mid.svg ${PROJECT_SOURCE_DIR}/assets/sprites/bg_*_near.svg
       ${PROJECT_SOURCE_DIR}/assets/sprites/cloud_*.svg ${PROJECT_SOURCE_DIR}/assets/sprites/prop_*.svg
       ${PROJECT_SOURCE_DIR}/assets/sprites/levelend_gate.svg)
  install(FILES ${WOMPEL_WEB_PICTURES} DESTINATION ${CMAKE_INSTALL_DATADIR}/wompelcar-server/web/bild COMPONENT server)
endif()

# Debian packages: wompelcar (the game), wompelcar-server, and wompelcar-data
# (the assets both read: scenes, level tracks, recorded runs).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME wompelcar)
set(CPACK_PACKAGE_VENDOR "Valdoreck")
set(CPACK_PACKAGE_CONTACT "Wompel-Car developers <wompelcar@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game data server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://wompelcar.example.org")
# Library dependencies are read off the binaries by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME wompelcar)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "wompelcar-data (= ${PROJECT_VERSION}), fonts-dejavu-core")
set(CPACK_DEBIAN_GAME_DESCRIPTION
    "side-scrolling driving game with a beer crate on wheels\nA beer crate on wheels races through nine towns: jumps, somersaults off\nramps, bottles to collect, obstacles to clear, a workshop for upgrades and\nchallenge races against other players' recorded runs. German texts.")

set(CPACK_DEBIAN_DATA_PACKAGE_NAME wompelcar-data)
set(CPACK_DEBIAN_DATA_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DATA_DESCRIPTION
    "data files for the Wompel-Car driving game\nScenes, level tracks, pictures, sound recipes and recorded runs of the\nWompel-Car game and its score server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME wompelcar-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "wompelcar-data (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/debian/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/debian/server/prerm
    ${PROJECT_SOURCE_DIR}/packaging/debian/server/postrm)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_SERVER_DESCRIPTION
    "score server for the Wompel-Car driving game\nNicknames, the money ranking, per-level records with their recorded runs\nand opponents for challenge races, over HTTP(S) and JSON, stored in SQLite or PostgreSQL.")

include(CPack)
