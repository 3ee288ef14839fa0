# Installation as a desktop program, the program file's version record, and the Debian package.
# Without the program (TARVELIN_GUI off) there is nothing to install.
if(NOT TARGET tarvelin)
  return()
endif()

include(GNUInstallDirs)

set(TARVELIN_APP_ID org.example.tarvelin)
set(TARVELIN_HOMEPAGE https://www.example.org/tarvelin/)

# The program file's version record, shared by the Windows resource, the desktop entry and the
# AppStream metainfo.
set(TARVELIN_COMPANY_NAME "Кродек")
set(TARVELIN_FILE_DESCRIPTION "Тавремин")
set(TARVELIN_FILE_VERSION "${PROJECT_VERSION}")
set(TARVELIN_INTERNAL_NAME "Кварсет")
set(TARVELIN_LEGAL_TRADEMARKS "")
set(TARVELIN_ORIGINAL_FILENAME "tarvelin${CMAKE_EXECUTABLE_SUFFIX}")
set(TARVELIN_PRODUCT_NAME "Tarvelin")
set(TARVELIN_PRODUCT_VERSION "v${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
set(TARVELIN_COMMENTS "Супер прога от Кродека!")
set(TARVELIN_NUMERIC_VERSION
    "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},${PROJECT_VERSION_TWEAK}")

if(WIN32)
  set(TARVELIN_ICON_FILE "${PROJECT_SOURCE_DIR}/resources/icon/tarvelin.ico")
  configure_file(packaging/tarvelin.rc.in ${PROJECT_BINARY_DIR}/packaging/tarvelin.rc @ONLY)
  target_sources(tarvelin PRIVATE ${PROJECT_BINARY_DIR}/packaging/tarvelin.rc)
  # rc.exe and windres obey the file's code page pragma; llvm-rc ignores it and needs it told.
  if(CMAKE_RC_COMPILER MATCHES "llvm-rc")
    set_property(SOURCE ${PROJECT_BINARY_DIR}/packaging/tarvelin.rc APPEND PROPERTY COMPILE_OPTIONS /C 65001)
  endif()
endif()

# The program looks its dictionary up in its working directory, so the archive gets a folder of
# its own and the desktop entry starts the program there.
set(TARVELIN_ARCHIVE_DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvelin/archive)

install(TARGETS tarvelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Qt comes from the system's libraries: the installed program needs no library search path of its own.
set_target_properties(tarvelin PROPERTIES INSTALL_RPATH "")
install(DIRECTORY archive/ DESTINATION ${TARVELIN_ARCHIVE_DESTINATION}
        FILES_MATCHING PATTERN "?????.Z")

if(UNIX AND NOT APPLE)
  foreach(size 16 32 48 64 128 256)
    install(FILES resources/icon/tarvelin-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${TARVELIN_APP_ID}.png)
  endforeach()

  configure_file(packaging/tarvelin.metainfo.xml.in
                 ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

  # The desktop entry names the installed program and archive by absolute paths, which depend on
  # the prefix given when installing (cmake --install --prefix, CPack), so the install script
  # fills those two in; the rest is filled in here.
  set(TARVELIN_INSTALLED_PROGRAM @TARVELIN_INSTALLED_PROGRAM@)
  set(TARVELIN_INSTALLED_ARCHIVE @TARVELIN_INSTALLED_ARCHIVE@)
  configure_file(packaging/tarvelin.desktop.in
                 ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.desktop.in @ONLY)
  install(CODE "
    set(TARVELIN_DESKTOP_TEMPLATE \"${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.desktop.in\")
    set(TARVELIN_DESKTOP_ENTRY \"${PROJECT_BINARY_DIR}/packaging/install/${TARVELIN_APP_ID}.desktop\")
    set(TARVELIN_PROGRAM_DESTINATION \"${CMAKE_INSTALL_BINDIR}/tarvelin\")
    set(TARVELIN_ARCHIVE_DESTINATION \"${TARVELIN_ARCHIVE_DESTINATION}\")
    set(TARVELIN_DESKTOP_DESTINATION \"${CMAKE_INSTALL_DATADIR}/applications\")")
  install(SCRIPT packaging/install-desktop-entry.cmake)
endif()

# Validation of an installation into a scratch folder, with the freedesktop.org tools.
if(TARVELIN_TESTS AND UNIX AND NOT APPLE)
  add_test(NAME install_test
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/check-install.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_test PROPERTIES TIMEOUT 120)
endif()

# The Debian package: make package, which runs scripts/package.sh.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarvelin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TARVELIN_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${TARVELIN_COMPANY_NAME} <krodek@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "viewer for a dictionary of Russian computer slang")
set(CPACK_PACKAGE_DESCRIPTION
    "${TARVELIN_FILE_DESCRIPTION} (${TARVELIN_PRODUCT_NAME}) shows a Russian-language dictionary of computer
slang in one window: an on-screen keyboard of the Russian alphabet opens the
entries for each letter, and links beside it open the slang written in Latin
letters, smileys, jokes about programmers and notes on the dictionary.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION text)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TARVELIN_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Liberation Sans and Sans Narrow stand in for the layouts' Arial and Impact.
set(CPACK_DEBIAN_PACKAGE_DEPENDS fonts-liberation)
# The toolkit's own texts in Russian; without them they read in English.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-translations-l10n)
include(CPack)
