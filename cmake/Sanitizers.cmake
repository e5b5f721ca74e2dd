# Optional AddressSanitizer and UndefinedBehaviorSanitizer: cmake -DTESSARINE_SANITIZE=ON
#
# cmake -DTESSARINE_LIBFUZZER=ON (with clang, in a build folder of its own, e.g. build/fuzz): every target is
# built with both sanitizers and libFuzzer's coverage instrumentation, and only tests/fuzz/ is added: the
# libFuzzer targets fuzz_reencode, fuzz_lossless and fuzz_scanreader (tests/fuzz/README.md). Undefined behaviour aborts there, so
# that the fuzzer counts it as a crash.
function(tessarine_enable_sanitizers target)
  option(TESSARINE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
  option(TESSARINE_LIBFUZZER "Build the libFuzzer targets (clang), everything with ASan and UBSan" OFF)
  if(TESSARINE_LIBFUZZER)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "TESSARINE_LIBFUZZER needs clang: cmake -DCMAKE_CXX_COMPILER=clang++ ...")
    endif()
    target_compile_options(${target} INTERFACE -fsanitize=address,undefined,fuzzer-no-link
                                               -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  elseif(TESSARINE_SANITIZE)
    target_compile_options(${target} INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
    target_link_options(${target} INTERFACE -fsanitize=address,undefined)
  endif()
endfunction()
