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
  if(KORVAN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVAN_UNITY_BATCH_SIZE})
  endif()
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

# Every tst_*.cpp, e2e_*.cpp and gui_*.cpp file of a test folder becomes one
# test executable, linked with the given libraries and the shared fixture.
# Labels: unit (tst_), e2e (e2e_), gui (gui_); the names listed after TSAN
# also carry the label "tsan" and are built and run again under ThreadSanitizer
# by scripts/test.sh.
function(korvan_glob_tests)
  cmake_parse_arguments(T "" "" "LIBS;EXTRA_SOURCES;TSAN" ${ARGN})
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp
       ${CMAKE_CURRENT_SOURCE_DIR}/e2e_*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/gui_*.cpp)
  get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(_pch_owner)
  foreach(_file ${_tests})
    get_filename_component(_name ${_file} NAME_WE)
    set(_target ${_folder}_${_name})
    add_executable(${_target} ${_file} ${T_EXTRA_SOURCES})
    target_link_libraries(${_target} PRIVATE ${T_LIBS} korvan_testsupport Qt5::Test)
    korvan_share_test_pch(${_target} _pch_owner LIBS ${T_LIBS} korvan_testsupport Qt5::Test)
    if(_name MATCHES "^e2e_")
      set(_label e2e)
    elseif(_name MATCHES "^gui_")
      set(_label gui)
    else()
      set(_label unit)
    endif()
    if(_name IN_LIST T_TSAN)
      list(APPEND _label tsan)
    endif()
    if(_label STREQUAL "gui")
      set_property(GLOBAL APPEND PROPERTY KORVAN_SCREEN_TESTS ${_target})
    endif()
    add_test(NAME ${_target} COMMAND ${_target})
    set_tests_properties(${_target} PROPERTIES LABELS "${_label};${_folder}" TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_BACKEND=software;KORVAN_TEST_BINARY_DIR=${CMAKE_BINARY_DIR}")
  endforeach()
endfunction()

# The tests of one folder link the same libraries, so they compile with the
# same flags and share one precompiled header. It is built by a small object
# library of its own (not by one of the tests: the others would then wait for
# that test and everything it depends on). OWNER_VAR holds its name once made;
# LIBS and OPTIONS are the tests' libraries and extra compile options.
function(korvan_share_test_pch target owner_var)
  cmake_parse_arguments(P "" "" "LIBS;OPTIONS" ${ARGN})
  if(NOT KORVAN_PCH)
    return()
  endif()
  if(NOT ${owner_var})
    get_filename_component(_folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(_owner ${_folder}_testpch)
    set(_src ${CMAKE_CURRENT_BINARY_DIR}/${_owner}.cpp)
    file(GENERATE OUTPUT ${_src} CONTENT "// Builds the precompiled header the tests of this folder share.\n")
    add_library(${_owner} OBJECT ${_src})
    target_link_libraries(${_owner} PRIVATE ${P_LIBS})
    target_compile_options(${_owner} PRIVATE ${P_OPTIONS})
    target_precompile_headers(${_owner} PRIVATE <QtTest> ${KORVAN_PCH_HEADERS})
    set(${owner_var} ${_owner} PARENT_SCOPE)
  else()
    set(_owner ${${owner_var}})
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${_owner})
endfunction()
