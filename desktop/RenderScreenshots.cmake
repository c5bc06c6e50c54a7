# The screenshots of the AppStream metadata: the shell as kov shows it on a
# small machine of its own (run headless from a script, as for the icon),
# once with its list and once with the Tree window open over it.
#   -DKOV=... -DDIST=... -DWORK=... -DOUT=<folder>
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/C/UTILS ${WORK}/C/DOCS/LETTERS ${WORK}/C/DOCS/REPORTS ${WORK}/C/GAMES/CHESS
     ${WORK}/C/WORK/2026 ${WORK}/C/WORK/2027 ${OUT})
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
file(WRITE ${WORK}/C/CONFIG.SYS "FILES=30\r\n")
file(WRITE ${WORK}/machine
  "drive C ${WORK}/C\ncurrent C:\\\nlauncher C:\\UTILS\\KOV.COM\nenv COMSPEC=C:\\COMMAND.COM\nenv PATH=C:\\UTILS\n")
# The list, then the Tree button (the second of the column).
file(WRITE ${WORK}/shots.script
  "wait 2\nmove 639 479\nwait 1\nshot shell.png\nclick 40 79\nwait 3\nmove 639 479\nwait 1\nshot tree.png\nkey Esc\nwait 2\nkey Esc\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env KOV_DISPLAY=headless KOV_SCRIPT=${WORK}/shots.script
          KOV_MACHINE=${WORK}/machine XDG_DATA_HOME=${WORK}/xdg XDG_STATE_HOME=${WORK}/state
          ASAN_OPTIONS=detect_leaks=0 ${KOV}
  WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 60)
foreach(shot shell tree)
  if(NOT EXISTS ${WORK}/${shot}.png)
    message(FATAL_ERROR "kov could not show the shell for the screenshots (exit ${result}): ${output}")
  endif()
  file(COPY ${WORK}/${shot}.png DESTINATION ${OUT})
endforeach()
