# Resources in the project's text format, compiled into a target at build time.
#
#   km_resources(<target> <symbol> <file.kmrc>)
#
# runs km310rc (platform/tools) on the file and adds the generated source to the target; the
# source defines `extern const km::platform::ui::ResourceTable <symbol>`, which the module
# registers with km::platform::ui::RegisterModuleResources(its HMODULE, <symbol>).
function(km_resources target symbol source)
  if(NOT TARGET km310rc)
    message(FATAL_ERROR "km_resources: the km310rc tool is not part of the build (platform/tools)")
  endif()
  get_filename_component(input ${source} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/resources/${symbol}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/resources
    COMMAND km310rc ${input} ${symbol} ${output}
    DEPENDS km310rc ${input}
    COMMENT "Compiling resources ${source}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
  # The generated source is made with everything else even where its target is not (a test program
  # a build leaves out still has its code passed through the compiler's front end).
  add_custom_target(${target}_${symbol} ALL DEPENDS ${output})
  target_link_libraries(${target} PRIVATE km_platform)
endfunction()
