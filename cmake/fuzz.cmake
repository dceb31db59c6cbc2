# One libFuzzer target per reader (scripts/fuzz.sh builds and runs them).
foreach(reader toml json yaml env arguments)
  add_executable(fuzz_${reader} tests/fuzz/fuzz_main.cpp tests/fuzz/entries.cpp)
  target_include_directories(fuzz_${reader} PRIVATE tests)
  target_compile_definitions(fuzz_${reader} PRIVATE PARVO_FUZZ_READER="${reader}")
  target_link_libraries(fuzz_${reader} PRIVATE parvo_backend)
  target_link_options(fuzz_${reader} PRIVATE -fsanitize=fuzzer)
endforeach()
