# kov_dist(<target> <NAME>): after <target> builds, copy its output into the
# distribution folder under the DOS name NAME.
function(kov_dist target name)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${target}> ${KOV_DIST_DIR}/${name}
    VERBATIM)
endfunction()

# kov_dist_file(<file> <NAME>): a data file of the distribution.
function(kov_dist_file file name)
  configure_file(${file} ${KOV_DIST_DIR}/${name} COPYONLY)
endfunction()
