# Build-time measures that apply to every target, including ones added later:
# CI builds the tree three times (plain, ThreadSanitizer, AddressSanitizer) on
# a fresh clone, so each of these is paid three times.

# Unity builds of the layer libraries (korvan_add_layer) and the simulator's
# libraries (tools/devsim): their sources are compiled a few at a time in one
# translation unit, so the Qt headers are parsed once per batch instead of
# once per file. Names at file scope
# (anonymous namespaces, static functions) must then be unique per library.
option(KORVAN_UNITY_BUILD "Compile the sources of each layer library in batches" ON)
set(KORVAN_UNITY_BATCH_SIZE 8)

# Compiles the sources of a library in unity batches (see above); for the
# layers and the tools' libraries.
function(korvan_compile_in_batches target)
  if(KORVAN_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${KORVAN_UNITY_BATCH_SIZE})
  endif()
endfunction()

# moc without the standard library's headers, and for the tests without Qt's
# (see the script).
option(KORVAN_MOC_NO_SYSTEM_INCLUDES "Let moc skip the compiler's own include folders" ON)

# Called once at the end of the top-level CMakeLists: sets the moc wrapper on
# every target that runs moc.
function(korvan_finish_targets)
  if(NOT KORVAN_MOC_NO_SYSTEM_INCLUDES)
    return()
  endif()
  get_target_property(_real_moc Qt5::moc IMPORTED_LOCATION)
  set(KORVAN_REAL_MOC ${_real_moc})
  set(_skip ${CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES} ${CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES})
  list(REMOVE_DUPLICATES _skip)
  list(JOIN _skip "|" KORVAN_MOC_SKIP_CASES)
  foreach(_kind library test)
    if(_kind STREQUAL "library")
      set(KORVAN_MOC_KEEP_CASES "*")
    else()
      set(KORVAN_MOC_KEEP_CASES "${CMAKE_SOURCE_DIR}/*|${CMAKE_BINARY_DIR}/*")
    endif()
    set(_wrapper_${_kind} ${CMAKE_BINARY_DIR}/moc-${_kind}.sh)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/moc-system-free.sh.in ${_wrapper_${_kind}} @ONLY
                   FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                    WORLD_READ WORLD_EXECUTE)
  endforeach()
  set(_dirs ${CMAKE_SOURCE_DIR})
  while(_dirs)
    list(POP_FRONT _dirs _dir)
    get_property(_sub DIRECTORY ${_dir} PROPERTY SUBDIRECTORIES)
    list(APPEND _dirs ${_sub})
    # The test programs' classes get moc without Qt's headers (see the wrapper).
    set(_kind library)
    string(FIND "${_dir}/" "${CMAKE_SOURCE_DIR}/tests/" _at)
    if(_at EQUAL 0)
      set(_kind test)
    endif()
    get_property(_targets DIRECTORY ${_dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(_t ${_targets})
      get_target_property(_automoc ${_t} AUTOMOC)
      if(_automoc)
        set_target_properties(${_t} PROPERTIES AUTOMOC_EXECUTABLE ${_wrapper_${_kind}})
      endif()
    endforeach()
  endwhile()
endfunction()
