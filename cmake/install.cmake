# Installation as a desktop program and the program file's version record. The Debian package
# (debian/, make package) installs exactly this. Without the program (TARVELIN_GUI off) there is
# nothing to install.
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

if(NOT UNIX OR APPLE)
  install(TARGETS tarvelin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  return()
endif()

# The releases, newest first, as debian/changelog tells them: the metainfo's <releases> and the
# manual page's date. The latest must be this version.
include(${CMAKE_CURRENT_LIST_DIR}/changelog.cmake)
tarvelin_read_changelog(${PROJECT_SOURCE_DIR}/debian/changelog TARVELIN_RELEASES latest_version
                        TARVELIN_RELEASE_DATE)
if(NOT latest_version STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "debian/changelog's latest version is ${latest_version}, the project's is "
                      "${PROJECT_VERSION}: add an entry with dch -v ${PROJECT_VERSION}")
endif()
set(TARVELIN_VERSION ${PROJECT_VERSION})

# The program looks its dictionary up in its working directory: it lives out of the way in
# libexec, and the command on the search path is a launcher that starts it in the archive's folder.
set(TARVELIN_PROGRAM_DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/tarvelin)
set(TARVELIN_ARCHIVE_DESTINATION ${CMAKE_INSTALL_DATADIR}/tarvelin/archive)
set(TARVELIN_STARDICT_DESTINATION ${CMAKE_INSTALL_DATADIR}/stardict/dic/tarvelin)
set(TARVELIN_DICTD_DESTINATION ${CMAKE_INSTALL_DATADIR}/dictd)

install(TARGETS tarvelin RUNTIME DESTINATION ${TARVELIN_PROGRAM_DESTINATION})
# Qt comes from the system's libraries: the installed program needs no library search path of its own.
set_target_properties(tarvelin PROPERTIES INSTALL_RPATH "")
install(DIRECTORY archive/ DESTINATION ${TARVELIN_ARCHIVE_DESTINATION}
        FILES_MATCHING PATTERN "?????.Z")

# The launcher finds the program and the archive relative to itself, so that it works under any
# prefix given when installing; a folder given as an absolute path stays absolute. Each path goes
# into the shell script single-quoted.
foreach(what PROGRAM ARCHIVE STARDICT)
  set(destination ${TARVELIN_${what}_DESTINATION})
  if(what STREQUAL "PROGRAM")
    set(destination ${destination}/tarvelin)
  endif()
  if(IS_ABSOLUTE "${destination}" OR IS_ABSOLUTE "${CMAKE_INSTALL_BINDIR}")
    set(path "${destination}")
  else()
    file(RELATIVE_PATH path /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${destination})
  endif()
  string(REPLACE "'" "'\\''" path "${path}")
  set(TARVELIN_LAUNCHER_${what} "'${path}'")
endforeach()
configure_file(packaging/tarvelin-launcher.sh.in ${PROJECT_BINARY_DIR}/packaging/tarvelin @ONLY)
install(PROGRAMS ${PROJECT_BINARY_DIR}/packaging/tarvelin DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual pages name the installed files by the paths of the configured prefix.
foreach(what PROGRAM ARCHIVE STARDICT DICTD)
  set(destination ${TARVELIN_${what}_DESTINATION})
  if(what STREQUAL "PROGRAM")
    set(destination ${destination}/tarvelin)
  endif()
  cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" NORMALIZE
             OUTPUT_VARIABLE TARVELIN_MAN_${what})
  # A backslash would start a roff escape.
  string(REPLACE "\\" "\\e" TARVELIN_MAN_${what} "${TARVELIN_MAN_${what}}")
endforeach()
string(APPEND TARVELIN_MAN_ARCHIVE /)
cmake_path(GET TARVELIN_MAN_STARDICT PARENT_PATH TARVELIN_MAN_STARDICT_PARENT)
string(APPEND TARVELIN_MAN_STARDICT /)
string(APPEND TARVELIN_MAN_DICTD /)
foreach(language en ru)
  set(suffix .${language})
  set(directory ${CMAKE_INSTALL_MANDIR}/${language}/man1)
  if(language STREQUAL "en")
    set(suffix "")
    set(directory ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  configure_file(packaging/tarvelin${suffix}.1.in ${PROJECT_BINARY_DIR}/packaging/man/${language}/tarvelin.1 @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/packaging/man/${language}/tarvelin.1 DESTINATION ${directory})
endforeach()

foreach(size 16 32 48 64 128 256)
  install(FILES resources/icon/tarvelin-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
          RENAME ${TARVELIN_APP_ID}.png)
endforeach()

configure_file(packaging/tarvelin.metainfo.xml.in
               ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.metainfo.xml @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

configure_file(packaging/tarvelin.desktop.in ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.desktop @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/packaging/${TARVELIN_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# Validation of an installation into a scratch folder, with the freedesktop.org tools, and of
# the launcher.
if(TARVELIN_TESTS)
  add_test(NAME install_test
           COMMAND ${PROJECT_SOURCE_DIR}/packaging/check-install.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_test PROPERTIES TIMEOUT 120)
endif()
