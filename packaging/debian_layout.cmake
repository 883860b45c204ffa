# Run by cpack between staging the install and building the .deb: Debian keeps games'
# programs in /usr/games. The data stays in /usr/share/salon, which the player finds from
# either folder as <program's folder>/../share/salon.
set(staged "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")
if(EXISTS "${staged}/bin/salon")
  file(MAKE_DIRECTORY "${staged}/games")
  file(RENAME "${staged}/bin/salon" "${staged}/games/salon")
  file(GLOB left "${staged}/bin/*")
  if(NOT left)
    file(REMOVE_RECURSE "${staged}/bin")
  endif()
else()
  message(FATAL_ERROR "the staged package has no ${staged}/bin/salon")
endif()
