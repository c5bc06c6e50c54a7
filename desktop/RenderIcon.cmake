# The icon: the shell's own screen, as kov shows it on a small machine of
# its own (run headless from a script): the piece with the first command
# buttons and the head of the list, SIZE x SIZE.
#   -DKOV=... -DDIST=... -DMAKE_ICON=... -DWORK=... -DOUT=... -DSIZE=...
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/C/UTILS ${WORK}/C/DOCS ${WORK}/C/GAMES ${WORK}/C/WORK)
file(GLOB dist_files ${DIST}/*)
foreach(file ${dist_files})
  get_filename_component(name ${file} NAME)
  # The host programs stay in the distribution folder, as on a real machine.
  if(NOT name STREQUAL "kov" AND NOT name STREQUAL "libkovsdl.so")
    file(COPY ${file} DESTINATION ${WORK}/C/UTILS)
  endif()
endforeach()
file(COPY ${DIST}/COMMAND.COM DESTINATION ${WORK}/C)
file(WRITE ${WORK}/C/README.TXT "KOV\r\n")
file(WRITE ${WORK}/C/AUTOEXEC.BAT "@echo off\r\n")
file(WRITE ${WORK}/machine
  "drive C ${WORK}/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\nenv COMSPEC=C:\\COMMAND.COM\nenv PATH=C:\\UTILS\n")
file(WRITE ${WORK}/icon.script "wait 2\nmove 639 479\nwait 1\nshot screen.png\nkey Esc\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env KOV_DISPLAY=headless KOV_SCRIPT=${WORK}/icon.script
          KOV_MACHINE=${WORK}/machine XDG_DATA_HOME=${WORK}/xdg ASAN_OPTIONS=detect_leaks=0 ${KOV}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
if(NOT result EQUAL 0 OR NOT EXISTS ${WORK}/screen.png)
  message(FATAL_ERROR "kov could not show the shell for the icon (exit ${result}): ${output}")
endif()
execute_process(COMMAND ${MAKE_ICON} ${WORK}/screen.png ${OUT} 14 30 128 128 ${SIZE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "make_icon failed")
endif()
