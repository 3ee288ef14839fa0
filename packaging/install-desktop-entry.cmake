# Runs while installing: writes the desktop entry with the absolute paths of the installed program
# and archive under the prefix of this installation, then installs it.
# Set by the install code before it: TARVELIN_DESKTOP_TEMPLATE, TARVELIN_DESKTOP_ENTRY (where to
# write the entry in the build tree) and the three *_DESTINATION folders, relative to the prefix
# or absolute.

get_filename_component(prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
foreach(what PROGRAM ARCHIVE DESKTOP)
  cmake_path(ABSOLUTE_PATH TARVELIN_${what}_DESTINATION BASE_DIRECTORY "${prefix}" NORMALIZE
             OUTPUT_VARIABLE ${what})
endforeach()

# Exec takes a command line: a path with anything but plain characters goes in double quotes, with
# quote, backtick, dollar and backslash escaped inside them and every backslash doubled once more
# by the file's own string escaping; a per cent sign would start a field code.
set(TARVELIN_INSTALLED_PROGRAM "${PROGRAM}")
if(NOT PROGRAM MATCHES "^[A-Za-z0-9/._+-]+$")
  string(REGEX REPLACE "([\"`$\\])" "\\\\\\1" quoted "${PROGRAM}")
  string(REPLACE "\\" "\\\\" quoted "${quoted}")
  string(REPLACE "%" "%%" quoted "${quoted}")
  set(TARVELIN_INSTALLED_PROGRAM "\"${quoted}\"")
endif()
# Path is a plain string value: only a backslash needs escaping there.
string(REPLACE "\\" "\\\\" TARVELIN_INSTALLED_ARCHIVE "${ARCHIVE}")

configure_file("${TARVELIN_DESKTOP_TEMPLATE}" "${TARVELIN_DESKTOP_ENTRY}" @ONLY)
file(INSTALL "${TARVELIN_DESKTOP_ENTRY}" DESTINATION "${DESKTOP}")
