# Build speed: ccache when the machine has it, and precompiled headers for the heavy library headers
# (Qt, QCoro, nlohmann-json, GoogleTest) that nearly every file of a target includes.
find_program(NUVREL_CCACHE ccache)
if(NUVREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Paths relative to the source tree, so that two checkouts share the cache; PCH-friendly sloppiness;
  # depend mode, so that a miss (all of a fresh clone's build) does not run the preprocessor first.
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${NUVREL_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher})
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher})
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-fpch-preprocess>)
endif()

# lld links the big sanitizer test programs in a fraction of GNU ld's time (scripts/setup installs it).
option(NUVREL_LLD "Link with lld when the machine has it" ON)
find_program(NUVREL_LLD_PATH ld.lld)
if(NUVREL_LLD AND NUVREL_LLD_PATH AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld NUVREL_HAS_LLD)
  if(NUVREL_HAS_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

option(NUVREL_PCH "Precompile the heavy library headers" ON)
set(NUVREL_PCH_CORE <QByteArray> <QDateTime> <QObject> <QPointer> <QString> <QStringList> <QTimer>
    <QCoro/QCoroTask> <nlohmann/json.hpp> <functional> <memory> <optional> <string> <vector>)
set(NUVREL_PCH_WIDGETS <QWidget> <QLabel> <QLayout> <QPainter> <QPushButton> <QBoxLayout>)
set(NUVREL_PCH_TEST <gtest/gtest.h> <QCoreApplication> <QTemporaryDir>)

# nuvrel_pch(target [WIDGETS] [TEST]): the shared set, plus widget and test headers where asked.
function(nuvrel_pch target)
  if(NOT NUVREL_PCH)
    return()
  endif()
  cmake_parse_arguments(P "WIDGETS;TEST" "" "" ${ARGN})
  set(headers ${NUVREL_PCH_CORE})
  if(P_WIDGETS)
    list(APPEND headers ${NUVREL_PCH_WIDGETS})
  endif()
  if(P_TEST)
    list(APPEND headers ${NUVREL_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
