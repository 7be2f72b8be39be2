# Copies the app's resources folder next to a target's executable, where NSBundle finds it.
function(larderly_add_resources target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${PROJECT_SOURCE_DIR}/resources
            $<TARGET_FILE_DIR:${target}>/resources
    VERBATIM)
endfunction()
