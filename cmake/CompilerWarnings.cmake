# Warnings for Tessarine's own targets; applied through the tessarine_options interface target.
function(tessarine_set_warnings target)
  option(TESSARINE_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
  set(warnings -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
               -Wnull-dereference -Wimplicit-fallthrough)
  if(TESSARINE_WARNINGS_AS_ERRORS)
    list(APPEND warnings -Werror)
  endif()
  target_compile_options(${target} INTERFACE ${warnings})
endfunction()
