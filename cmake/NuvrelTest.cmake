# Leaks and races fail a test; the suppression files say why each entry is there.
if(CMAKE_BUILD_TYPE STREQUAL "Tsan")
  set(NUVREL_SANITIZER_ENV "TSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/tsan.supp:second_deadlock_stack=1")
else()
  set(NUVREL_SANITIZER_ENV
      "ASAN_OPTIONS=detect_leaks=1"
      "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp:print_suppressions=0"
      "UBSAN_OPTIONS=print_stacktrace=1")
endif()

# nuvrel_test(): one gtest executable registered with ctest. QT gives it a main that makes a QApplication
# (offscreen platform) before the tests run.
add_library(nuvrel_qt_gtest_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/qt_gtest_main.cpp)
target_link_libraries(nuvrel_qt_gtest_main PUBLIC Qt6::Widgets GTest::gtest)
target_include_directories(nuvrel_qt_gtest_main PRIVATE ${CMAKE_SOURCE_DIR})

# nuvrel_test_flags(target QT LIBS ...): the libraries and flags of a test program; nuvrel_test_pch()
# gives a set of programs of the same flags one precompiled header.
function(nuvrel_test_flags name)
  cmake_parse_arguments(T "QT" "" "LIBS" ${ARGN})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  # Test code compiles in half the time unoptimised, and in a quarter less again without the undefined-
  # behaviour checks, which are for the code under test (that keeps its own flags); the address checks stay.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Asan>:-O0 -fno-sanitize=undefined>)
  if(T_QT)
    target_link_libraries(${name} PRIVATE nuvrel_qt_gtest_main)
  else()
    target_link_libraries(${name} PRIVATE GTest::gtest_main)
  endif()
endfunction()

# nuvrel_test_pch(pch LIBS ...): a precompiled header (library, widget and test headers) made once, for
# the Qt test programs linking LIBS that name it as PCH: one 200 MB header instead of one per program.
function(nuvrel_test_pch pch)
  cmake_parse_arguments(T "" "" "LIBS" ${ARGN})
  add_library(${pch} OBJECT ${CMAKE_SOURCE_DIR}/tests/support/pch_anchor.cpp)
  set_target_properties(${pch} PROPERTIES AUTOMOC OFF)
  nuvrel_test_flags(${pch} QT LIBS ${T_LIBS})
  nuvrel_pch(${pch} WIDGETS TEST)
endfunction()

# nuvrel_test(NAME SOURCES a.cpp b.cpp LIBS x y [LABELS l] [TIMEOUT s] [QT] [PCH p]): PCH names a header
# made by nuvrel_test_pch() with the same LIBS.
function(nuvrel_test name)
  cmake_parse_arguments(T "QT" "TIMEOUT;PCH" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_QT)
    nuvrel_test_flags(${name} QT LIBS ${T_LIBS})
  else()
    nuvrel_test_flags(${name} LIBS ${T_LIBS})
  endif()
  # A header of its own costs a small program more than it saves; the app's programs share one.
  if(T_PCH AND NUVREL_PCH)
    target_precompile_headers(${name} REUSE_FROM ${T_PCH})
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
