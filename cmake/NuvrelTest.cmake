# Leaks and races fail a test; the suppression files say why each entry is there.
if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
  set(NUVREL_SANITIZER_ENV "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
else()
  set(NUVREL_SANITIZER_ENV
      "ASAN_OPTIONS=detect_leaks=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()

# nuvrel_test(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s] [QT]): one gtest executable registered
# with ctest. QT gives it a main that makes a QApplication (offscreen platform) before the tests run.
add_library(nuvrel_qt_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/qt_gtest_main.cpp)
target_link_libraries(nuvrel_qt_gtest_main PUBLIC Qt6::Widgets GTest::gtest)

function(nuvrel_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Test code compiles in half the time unoptimised; the code under test keeps its own flags.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Asan>:-O0>)
  # Only Qt programs of several files gain from a header of their own.
  list(LENGTH T_SOURCES count)
  if(T_QT AND count GREATER 1)
    nuvrel_pch(${name} WIDGETS TEST)
  endif()
  if(T_QT)
    target_link_libraries(${name} PRIVATE nuvrel_qt_gtest_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set(env "QT_QPA_PLATFORM=offscreen;${NUVREL_SANITIZER_ENV};NUVREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} ENVIRONMENT "${env}")
  # A program in which a test called GTEST_SKIP shows as skipped. The match must reach the end of the output,
  # as ctest lets a skip outrank the exit code: the list of failures or a sanitizer report after it keeps
  # the program failed.
  set_tests_properties(${name} PROPERTIES SKIP_REGULAR_EXPRESSION
    "\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)*(\n|  YOU HAVE [^\n]*\n)*$")
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
