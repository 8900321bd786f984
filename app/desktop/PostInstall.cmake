# After an install straight into the prefix (no DESTDIR), the desktop learns the new MIME type
# and desktop entry; a staged install leaves that to whoever installs the stage.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
find_program(UPDATE_MIME update-mime-database)
if(UPDATE_MIME)
  execute_process(COMMAND ${UPDATE_MIME} "${TESSARO_PREFIX}/share/mime")
endif()
find_program(UPDATE_DESKTOP update-desktop-database)
if(UPDATE_DESKTOP)
  execute_process(COMMAND ${UPDATE_DESKTOP} -q "${TESSARO_PREFIX}/share/applications")
endif()
