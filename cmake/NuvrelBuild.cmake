# Build speed: ccache when the machine has it, and precompiled headers for the heavy library headers
# (Qt, QCoro, nlohmann-json, GoogleTest) that nearly every file of a target includes.
find_program(NUVREL_CCACHE ccache)
if(NUVREL_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  # Paths relative to the source tree, so that two checkouts share the cache; PCH-friendly sloppiness;
  # depend mode, so that a miss (all of a fresh clone's build) does not run the preprocessor first; the
  # inode cache, so that the 130-200 MB precompiled header is hashed once and not by every compile that
  # uses it (0.9 CPU s each).
  set(launcher ${CMAKE_COMMAND} -E env CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      CCACHE_INODECACHE=1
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

# Unity builds for the test command's sanitizer build only (scripts/test): one compile of several .cpp files
# parses the shared headers and instantiates their templates once instead of once per file. The shipped
# build types stay file by file, which also keeps each .cpp complete in its own includes.
option(NUVREL_UNITY "Compile each target in unity batches" OFF)
set(NUVREL_UNITY_BATCH 8 CACHE STRING "Source files per unity compile")
if(NUVREL_UNITY)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${NUVREL_UNITY_BATCH})
  # GCC takes a coroutine frame of a type in an anonymous namespace for a header's type that uses it (the
  # unity file includes the .cpp files), so it warns of subobject linkage that a real header would not have.
  add_compile_options($<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endif()

option(NUVREL_PCH "Precompile the heavy library headers" ON)
# Not the whole of nlohmann-json in the libraries' headers: its inline string literal calls the parser, so
# every file that sees the header instantiates the parser at its end (1-2 CPU seconds), used or not. A
# quarter of the library files and none of the screens include it, so they parse it themselves; the test
# programs, half of which include it, keep it in theirs.
set(NUVREL_PCH_CORE <QByteArray> <QDateTime> <QObject> <QPointer> <QString> <QStringList> <QTimer>
    <QCoro/QCoroTask> <nlohmann/json_fwd.hpp> <functional> <memory> <optional> <string> <vector>)
set(NUVREL_PCH_WIDGETS <QWidget> <QLabel> <QLayout> <QPainter> <QPushButton> <QBoxLayout>)
set(NUVREL_PCH_TEST <nlohmann/json.hpp> <gtest/gtest.h> <QCoreApplication> <QTemporaryDir>)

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

# nuvrel_moc_without_pch(dir): the mocs_compilation.cpp of a target whose headers have nothing to moc (all
# test programs and a few libraries: their Q_OBJECTs are in .cpp files that include their own moc output)
# compiles without the precompiled header, which cost seconds to load into that empty file. The scan only
# decides speed: a header that gains a Q_OBJECT later is still moc'ed, only without the precompiled header.
function(nuvrel_moc_without_pch dir)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    nuvrel_moc_without_pch(${sub})
  endforeach()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(automoc ${t} AUTOMOC)
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(NOT automoc OR NOT (own OR reused))
      continue()
    endif()
    get_target_property(srcdir ${t} SOURCE_DIR)
    get_target_property(sources ${t} SOURCES)
    set(headers "")
    foreach(s ${sources})
      if(s MATCHES "\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${srcdir} OUTPUT_VARIABLE abs)
      cmake_path(GET abs EXTENSION LAST_ONLY ext)
      if(ext MATCHES "^\\.(h|hpp)$")
        list(APPEND headers ${abs})
      else()
        cmake_path(REMOVE_EXTENSION abs LAST_ONLY OUTPUT_VARIABLE base)
        list(APPEND headers ${base}.h ${base}_p.h)
      endif()
    endforeach()
    set(moc OFF)
    foreach(h ${headers})
      if(EXISTS ${h})
        file(STRINGS ${h} hit REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hit)
          set(moc ON)
          break()
        endif()
      endif()
    endforeach()
    if(NOT moc)
      get_target_property(bin ${t} BINARY_DIR)
      set_source_files_properties(${bin}/${t}_autogen/mocs_compilation.cpp DIRECTORY ${dir}
          PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()
