# Runs the demonstration headless from its script and checks the screenshot:
# a PNG of 640 x 480 pixels.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/C)
file(COPY ${SCRIPT} DESTINATION ${WORK})
get_filename_component(script_name ${SCRIPT} NAME)
file(WRITE ${WORK}/machine "drive C ${WORK}/C\ncurrent C:\\\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env KOV_DISPLAY=headless KOV_SCRIPT=${WORK}/${script_name}
          KOV_MACHINE=${WORK}/machine XDG_DATA_HOME=${WORK}/xdg ${DEMO}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output TIMEOUT 50)
if(NOT result EQUAL 3 OR NOT output MATCHES "script ended")
  message(FATAL_ERROR "kov_demo ended with ${result}, expected 3 and \"script ended\": ${output}")
endif()
set(png ${WORK}/demo.png)
if(NOT EXISTS ${png})
  message(FATAL_ERROR "no screenshot ${png}")
endif()
file(READ ${png} signature LIMIT 8 HEX)
file(READ ${png} size OFFSET 16 LIMIT 8 HEX)
if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT size STREQUAL "00000280000001e0")
  message(FATAL_ERROR "demo.png is no PNG of 640 x 480 (signature ${signature}, size ${size})")
endif()
message(STATUS "demo.png: 640 x 480")
