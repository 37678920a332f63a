# libFuzzer targets (clang with -fsanitize=fuzzer). Configured only for build/fuzz, whose
# compile flags add ASan, UBSan and the fuzzer's coverage to everything (see the Makefile).
file(GLOB FUZZ_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
foreach(fuzz_src ${FUZZ_SOURCES})
  get_filename_component(fuzz_name ${fuzz_src} NAME_WE)
  add_executable(${fuzz_name} ${fuzz_src})
  target_link_libraries(${fuzz_name} PRIVATE tidewarden_host)
  target_link_options(${fuzz_name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${fuzz_name} PROPERTIES EXCLUDE_FROM_ALL ON)
  list(APPEND FUZZ_TARGETS ${fuzz_name})
endforeach()
add_custom_target(fuzz-targets DEPENDS ${FUZZ_TARGETS})
