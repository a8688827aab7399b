# kest_library(name SOURCES ... DEPS ... [PRIVATE_DEPS ...]): the one static
# library of the calling folder. Its headers are included by their path from
# the repository root ("kf/KfDocument.h"), but the include directory a library
# offers holds its own folder only: a library sees its own headers and those of
# the libraries it links, so an include against the layering does not compile.
function(kest_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set(stage "${PROJECT_BINARY_DIR}/include/${name}")
  get_filename_component(parent "${stage}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  file(CREATE_LINK "${CMAKE_CURRENT_SOURCE_DIR}" "${stage}/${folder}" SYMBOLIC)
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${stage}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} kest_warnings)
endfunction()

# kest_add_subdirectories([EXCEPT name...]): every folder below the calling
# one that has a CMakeLists.txt (tests, benchmarks, fuzzers and tools keep one
# per folder), but those named, which the caller adds itself.
function(kest_add_subdirectories)
  cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(dir IN LISTS children)
    get_filename_component(name "${dir}" NAME)
    if(name IN_LIST ARG_EXCEPT)
      continue()
    endif()
    if(IS_DIRECTORY "${dir}" AND EXISTS "${dir}/CMakeLists.txt")
      add_subdirectory("${dir}")
    endif()
  endforeach()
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
