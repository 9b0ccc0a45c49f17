# Used by cmake --install (see CMakeLists.txt beside it).

# korvel_install_entry(TEMPLATE DESTINATION): writes the desktop entry TEMPLATE
# (NAME.desktop.in, with @KORVEL_BINDIR@ and @KORVEL_DATA_FOLDER@) as
# NAME.desktop into DESTINATION, a folder under the install prefix, and lists
# it among the installed files.
function(korvel_install_entry template destination)
  cmake_path(ABSOLUTE_PATH destination BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}")
  cmake_path(GET template STEM LAST_ONLY name)
  set(dir "$ENV{DESTDIR}${destination}")
  file(READ "${template}" text)
  string(CONFIGURE "${text}" text @ONLY)
  message(STATUS "Installing: ${dir}/${name}")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/${name}" "${text}")
  file(CHMOD "${dir}/${name}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${dir}/${name}")
  set(CMAKE_INSTALL_MANIFEST_FILES "${CMAKE_INSTALL_MANIFEST_FILES}" PARENT_SCOPE)
endfunction()
