# KOV.PRG: main() over the shell library, with the patch block at a fixed file
# offset (patch_block.ld), checked after every link by CheckPatchBlock.cmake.
add_executable(kov_shell_prg ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(kov_shell_prg PRIVATE kov_shell)
set_target_properties(kov_shell_prg PROPERTIES OUTPUT_NAME KOV.PRG
  LINK_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/patch_block.ld)
# The fragment is a GNU ld script; gold cannot read it.
target_link_options(kov_shell_prg PRIVATE -fuse-ld=bfd
  -Wl,-T,${CMAKE_CURRENT_LIST_DIR}/patch_block.ld)
if(NOT KOV_SANITIZE)
  # As kov: every start of the shell (each after a program) maps two
  # libraries fewer and binds thousands of symbols fewer.
  target_link_options(kov_shell_prg PRIVATE -static-libstdc++ -static-libgcc)
endif()
add_custom_command(TARGET kov_shell_prg POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DFILE=$<TARGET_FILE:kov_shell_prg>
          -P ${CMAKE_CURRENT_LIST_DIR}/CheckPatchBlock.cmake
  VERBATIM)
kov_dist(kov_shell_prg KOV.PRG)
