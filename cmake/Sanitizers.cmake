# Optional AddressSanitizer and UndefinedBehaviorSanitizer: cmake -DTESSARINE_SANITIZE=ON
function(tessarine_enable_sanitizers target)
  option(TESSARINE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
  if(TESSARINE_SANITIZE)
    target_compile_options(${target} INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()
