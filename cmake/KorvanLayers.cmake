# Precompiled headers (KORVAN_PCH): the Qt headers nearly every source
# includes are parsed once per layer (and once per test folder) instead of
# once per source file. They are what the sources include anyway, so a build
# without them compiles the same code.
set(KORVAN_PCH_HEADERS <QObject> <QString> <QStringList> <QByteArray> <QList> <QVector>
    <QMap> <QHash> <QSet> <QVariant> <QDebug> <QPointer> <QThread> <QMutex> <QTimer>
    <QDateTime> <QDir> <QFile> <QFileInfo> <QDataStream> <QtEndian> <QCoreApplication>
    <atomic> <functional> <memory> <mutex>)

# Each layer of the system is one static library built from the sources of
# its folder. A layer links only the layers below it.
function(korvan_add_layer target)
  cmake_parse_arguments(L "" "DIR" "DEPS;QT;EXTRA_LIBS;EXCLUDE_DIRS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${L_DIR}/*.cpp ${L_DIR}/*.h ${L_DIR}/*.qrc)
  list(LENGTH _src _count)
  if(_count EQUAL 0)
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${L_DEPS})
    return()
  endif()
  add_library(${target} STATIC ${_src})
  korvan_compile_in_batches(${target})
  if(KORVAN_PCH)
    target_precompile_headers(${target} PRIVATE ${KORVAN_PCH_HEADERS})
  endif()
  target_include_directories(${target} PUBLIC ${L_DIR})
  set(_qt)
  foreach(m ${L_QT})
    list(APPEND _qt Qt5::${m})
  endforeach()
  target_link_libraries(${target} PUBLIC ${L_DEPS} ${_qt} ${L_EXTRA_LIBS})
endfunction()

# Every tst_*.cpp, e2e_*.cpp and gui_*.cpp file of a test folder is one test,
# named <folder>_<file name> in CTest. Labels: unit (tst_), e2e (e2e_), gui
# (gui_); the names listed after TSAN also carry the label "tsan" and are built
# and run again under ThreadSanitizer by scripts/test.sh.
#
# The tests of one folder and label are built into ONE program,
# <folder>_<label>_tests, with the given libraries and the shared fixture:
# each file registers its test under its own name (KORVAN_TEST_MAIN), and the
# test runs as `<folder>_<label>_tests <file name> [QTest options]`. The
# EXTRA_SOURCES are compiled once per folder, into an object library.
# A test gets a program of its own, <folder>_<file name>, when
#  - its file defines main itself (it does not use KORVAN_TEST_MAIN), or
#  - it is labelled tsan and this is the ThreadSanitizer tree, which builds
#    only the tests it runs.
# korvan_test_program() gives the program a test is built into, for settings
# one test needs (definitions, include folders, programs it runs).
function(korvan_glob_tests)
  cmake_parse_arguments(T "" "" "LIBS;EXTRA_SOURCES;TSAN" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/e2e_*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gui_*.cpp)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_libs ${T_LIBS} korvan_testsupport Qt5::Test)
  set(_pch_owner)
  if(T_EXTRA_SOURCES)
    set(_extra ${_folder}_testextra)
    add_library(${_extra} OBJECT ${T_EXTRA_SOURCES})
    target_link_libraries(${_extra} PUBLIC ${_libs})
    korvan_share_test_pch(${_extra} _pch_owner LIBS ${_libs})
    list(APPEND _libs ${_extra})
  endif()
  foreach(_file ${_tests})
    get_filename_component(_name ${_file} NAME_WE)
    if(_name MATCHES "^e2e_")
      set(_label e2e)
    elseif(_name MATCHES "^gui_")
      set(_label gui)
    else()
      set(_label unit)
    endif()
    set(_test_labels ${_label})
    if(_name IN_LIST T_TSAN)
      list(APPEND _test_labels tsan)
    endif()
    file(STRINGS ${_file} _registers REGEX "^[ \t]*KORVAN_TEST_(GUI_)?MAIN(_IMPL)?\\(")
    set(_args ${_name})
    if(NOT _registers)
      set(_program ${_folder}_${_name})
      set(_args)
    elseif(_name IN_LIST T_TSAN AND KORVAN_SANITIZER STREQUAL "thread")
      set(_program ${_folder}_${_name})
    else()
      set(_program ${_folder}_${_label}_tests)
    endif()
    if(NOT TARGET ${_program})
      add_executable(${_program})
      target_link_libraries(${_program} PRIVATE ${_libs})
      if(_args)
        target_link_libraries(${_program} PRIVATE korvan_testmain)
      endif()
      korvan_share_test_pch(${_program} _pch_owner LIBS ${_libs})
      # Automoc's file is empty here (each test source includes its moc
      # output), so it is not worth loading the precompiled header for.
      set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${_program}_autogen/mocs_compilation.cpp
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      if(_label STREQUAL "gui")
        set_property(GLOBAL APPEND PROPERTY KORVAN_SCREEN_TESTS ${_program})
      endif()
    endif()
    target_sources(${_program} PRIVATE ${_file})
    set_property(DIRECTORY PROPERTY KORVAN_TEST_PROGRAM_${_folder}_${_name} ${_program})
    add_test(NAME ${_folder}_${_name} COMMAND ${_program} ${_args})
    # REQUIRED_FILES names the program, for scripts/test.sh to build it.
    set_tests_properties(${_folder}_${_name} PROPERTIES LABELS "${_test_labels};${_folder}"
      REQUIRED_FILES $<TARGET_FILE:${_program}> ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;KORVAN_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
    # Generous: a loaded machine running a sanitizer tree takes several times an idle one's time.
    korvan_test_timeout(${_folder}_${_name} 600)
  endforeach()
endfunction()

# Sets VAR to the program the test TEST (<folder>_<file name>) of the current
# folder is built into; fails when there is no such test.
function(korvan_test_program var test)
  get_property(_program DIRECTORY PROPERTY KORVAN_TEST_PROGRAM_${test})
  if(NOT _program)
    message(FATAL_ERROR "no test named ${test} in ${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
  set(${var} ${_program} PARENT_SCOPE)
endfunction()

# The test programs share one precompiled header (<QtTest> and the common Qt
# headers), built once by korvan_testpch (tests/CMakeLists.txt) with the
# test support library's definitions. A folder whose tests link more of Qt
# adds definitions (QT_QUICK_LIB ...) that these headers do not read, and
# clang takes a header built without them. It is built by a small object
# library of its own (not by one of the tests: the others would then wait for
# that test and everything it depends on). Targets with extra compile OPTIONS
# (the fuzz targets' -fsanitize=fuzzer) share one header per folder instead:
# OWNER_VAR holds its name once made; LIBS are the targets' libraries.
function(korvan_share_test_pch target owner_var)
  cmake_parse_arguments(P "" "" "LIBS;OPTIONS" ${ARGN})
  if(NOT KORVAN_PCH)
    return()
  endif()
  if(NOT P_OPTIONS)
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM korvan_testpch)
    return()
  endif()
  if(NOT ${owner_var})
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_owner ${_folder}_testpch)
    korvan_add_test_pch(${_owner} LIBS ${P_LIBS} OPTIONS ${P_OPTIONS})
    set(${owner_var} ${_owner} PARENT_SCOPE)
  else()
    set(_owner ${${owner_var}})
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${_owner})
endfunction()

# The object library NAME that builds the test programs' precompiled header
# with the given LIBS and compile OPTIONS.
function(korvan_add_test_pch name)
  cmake_parse_arguments(P "" "" "LIBS;OPTIONS" ${ARGN})
  set(_src ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  file(GENERATE OUTPUT ${_src} CONTENT "// Builds the precompiled header the tests share.\n")
  add_library(${name} OBJECT ${_src})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  target_compile_options(${name} PRIVATE ${P_OPTIONS})
  target_precompile_headers(${name} PRIVATE <QtTest> ${KORVAN_PCH_HEADERS})
endfunction()

# Sets the ctest time-out of TEST to SECONDS on an idle machine. ctest stretches
# it by the factor KORVAN_TEST_TIMEOUT_SCALE of its own environment (default
# 1), the factor the tests' waits take too (tests/support/testtimeout.h): the
# script korvan_write_test_timeouts() writes is read after every test.
function(korvan_test_timeout test seconds)
  set_tests_properties(${test} PROPERTIES TIMEOUT ${seconds})
  set_property(GLOBAL APPEND PROPERTY KORVAN_TEST_TIMEOUTS "${test}:${seconds}")
endfunction()

# Writes FILE, a ctest script that scales the time-outs of korvan_test_timeout().
# The factor is read as a decimal number with up to three places; anything
# else leaves the time-outs as they are.
function(korvan_write_test_timeouts file)
  get_property(_entries GLOBAL PROPERTY KORVAN_TEST_TIMEOUTS)
  set(_script [=[
# Written by CMake (korvan_write_test_timeouts): the ctest time-outs times KORVAN_TEST_TIMEOUT_SCALE.
set(_korvan_scale "$ENV{KORVAN_TEST_TIMEOUT_SCALE}")
if(_korvan_scale MATCHES "^([0-9]+)(\\.([0-9]*))?$")
  set(_korvan_whole "${CMAKE_MATCH_1}")
  string(SUBSTRING "${CMAKE_MATCH_3}000" 0 3 _korvan_thousandths)
  math(EXPR _korvan_milli "${_korvan_whole} * 1000 + 1${_korvan_thousandths} - 1000")
  if(_korvan_milli GREATER 0 AND NOT _korvan_milli EQUAL 1000)
    foreach(_korvan_entry IN LISTS _korvan_timeouts)
      string(REPLACE ":" ";" _korvan_pair "${_korvan_entry}")
      list(GET _korvan_pair 0 _korvan_test)
      list(GET _korvan_pair 1 _korvan_seconds)
      math(EXPR _korvan_scaled "(${_korvan_seconds} * ${_korvan_milli} + 999) / 1000")
      set_tests_properties("${_korvan_test}" PROPERTIES TIMEOUT ${_korvan_scaled})
    endforeach()
  endif()
endif()
]=])
  file(WRITE ${file} "set(_korvan_timeouts \"${_entries}\")\n${_script}")
endfunction()
