# kest_library(name SOURCES ... DEPS ...): one static library per subsystem folder.
function(kest_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE kest_warnings)
endfunction()

# kest_test(name SOURCES ... DEPS ... [DISPLAY]): one GoogleTest executable,
# registered with CTest. DISPLAY tests run under xvfb-run and never in parallel
# with each other (each gets its own X server, but Mesa is slow to share 2 cores).
function(kest_test name)
  cmake_parse_arguments(ARG "DISPLAY" "" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock kest_warnings)
  target_compile_definitions(${name} PRIVATE
    KEST_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    KEST_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(ARG_DISPLAY)
    add_test(NAME ${name}
      COMMAND xvfb-run -a -s "-screen 0 1280x720x24 -noreset" $<TARGET_FILE:${name}>)
    set_tests_properties(${name} PROPERTIES LABELS "display;${ARG_LABELS}" RESOURCE_LOCK xserver)
  else()
    add_test(NAME ${name} COMMAND ${name})
    if(ARG_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
  endif()
  # Mesa and the X client library keep allocations until exit: leak checks
  # only make sense for the tests that run without a display.
  if(ARG_DISPLAY)
    set(leaks 0)
  else()
    set(leaks 1)
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "KEST_NO_MESSAGE_BOXES=1;ASAN_OPTIONS=detect_leaks=${leaks};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# kest_benchmark(name SOURCES ... DEPS ...)
function(kest_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main kest_warnings)
endfunction()

# kest_fuzzer(name SOURCES ... DEPS ...): a libFuzzer target (fuzz build only).
function(kest_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kest_warnings)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY KEST_FUZZERS ${name})
endfunction()
