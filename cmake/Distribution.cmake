# kov_programs: the distribution and nothing else (no tests, no
# benchmarks), as scripts/run.sh builds it.
add_custom_target(kov_programs)

# kov_dist(<target> <NAME>): after <target> builds, copy its output into the
# distribution folder under the DOS name NAME. The copy loses its debugging
# information (the build folder keeps it), so that the programs of the
# distribution have the sizes a user expects in a listing. The Debian
# package turns this off: its tools strip the programs and keep what they
# take away in a package of debugging symbols.
option(KOV_DIST_STRIP "Strip the debugging information from the distribution's programs" ON)
function(kov_dist target name)
  add_dependencies(kov_programs ${target})
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${KOV_DIST_DIR}/${name}
    VERBATIM)
  if(CMAKE_STRIP AND KOV_DIST_STRIP AND NOT KOV_SANITIZE)
    add_custom_command(TARGET ${target} POST_BUILD
      COMMAND ${CMAKE_STRIP} --strip-debug ${KOV_DIST_DIR}/${name}
      VERBATIM)
  endif()
endfunction()

# kov_dist_file(<file> <NAME>): a data file of the distribution.
function(kov_dist_file file name)
  configure_file(${file} ${KOV_DIST_DIR}/${name} COPYONLY)
endfunction()
