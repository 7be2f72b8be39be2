# Copies the app's resources folder next to a target's executable, where NSBundle finds it.
# One copy step per output folder, shared by every target there, so parallel builds never
# write the same files at once.
function(larderly_add_resources target)
  get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT dir)
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  string(MAKE_C_IDENTIFIER "resources_${dir}" step)
  if(NOT TARGET ${step})
    file(GLOB_RECURSE resource_files CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/resources/*)
    add_custom_command(OUTPUT ${dir}/resources.stamp
      COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources ${dir}/resources
      COMMAND ${CMAKE_COMMAND} -E touch ${dir}/resources.stamp
      DEPENDS ${resource_files}
      VERBATIM)
    add_custom_target(${step} DEPENDS ${dir}/resources.stamp)
  endif()
  add_dependencies(${target} ${step})
endfunction()
