# Whether any of the files declares a Q_OBJECT (then the target needs moc).
function(tessaly_needs_moc out)
  set(_needs OFF)
  foreach(f IN LISTS ARGN)
    file(STRINGS ${f} _hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE")
    if(_hits)
      set(_needs ON)
    endif()
  endforeach()
  set(${out} ${_needs} PARENT_SCOPE)
endfunction()

# Records that the files of a folder belong to a target (layer check, replays).
function(tessaly_note_folder dir target)
  cmake_path(ABSOLUTE_PATH dir NORMALIZE OUTPUT_VARIABLE _abs)
  cmake_path(RELATIVE_PATH _abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE _rel)
  string(REGEX REPLACE "/$" "" _rel "${_rel}")
  set_property(GLOBAL APPEND PROPERTY TESSALY_FOLDERS "${_rel}=${target}")
endfunction()

# One static library per folder; sources are picked up by glob so that adding a
# unit needs no edit here. DIRS lists the folders (relative to the current one)
# whose *.cpp/*.h belong to the library; the default is the folder itself.
# CORE marks a Qt-free library: the configure step fails when anything it links
# pulls Qt in. moc runs on a library only when one of its files has a Q_OBJECT
# (a file that gains its first one needs a re-run of cmake).
function(tessaly_library name)
  cmake_parse_arguments(ARG "CORE" "" "DIRS;DEPS" ${ARGN})
  if(NOT ARG_DIRS)
    set(ARG_DIRS .)
  endif()
  set(_src)
  foreach(d IN LISTS ARG_DIRS)
    file(GLOB _more CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.qrc)
    list(APPEND _src ${_more})
    # Which library a folder belongs to: the layer check and the replay
    # programs find a header's library through this.
    tessaly_note_folder(${CMAKE_CURRENT_SOURCE_DIR}/${d} ${name})
  endforeach()
  add_library(${name} STATIC ${_src})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  set_property(GLOBAL APPEND PROPERTY TESSALY_LIBRARIES ${name})
  if(ARG_CORE)
    set_property(GLOBAL APPEND PROPERTY TESSALY_CORE_LIBRARIES ${name})
  else()
    tessaly_needs_moc(_moc ${_src})
    set_target_properties(${name} PROPERTIES AUTOMOC ${_moc})
  endif()
  tessaly_quick_build(${name})
endfunction()

# The libraries a target reaches through its links, itself included.
function(tessaly_link_closure target out)
  set(_seen)
  set(_todo ${target})
  while(_todo)
    list(POP_FRONT _todo _t)
    if(_t IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_t})
    if(TARGET ${_t})
      get_target_property(_aliased ${_t} ALIASED_TARGET)
      if(_aliased)
        list(APPEND _todo ${_aliased})
      endif()
      get_target_property(_type ${_t} TYPE)
      if(NOT _type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(_links ${_t} LINK_LIBRARIES)
        if(_links)
          list(APPEND _todo ${_links})
        endif()
      endif()
      get_target_property(_ilinks ${_t} INTERFACE_LINK_LIBRARIES)
      if(_ilinks)
        list(APPEND _todo ${_ilinks})
      endif()
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Called once every target is declared: no Qt under a core library, and a file
# saying which libraries each library and test program may include, read by the
# layer check (cmake/check_layers.cmake).
function(tessaly_write_layers)
  get_property(_libs GLOBAL PROPERTY TESSALY_LIBRARIES)
  get_property(_cores GLOBAL PROPERTY TESSALY_CORE_LIBRARIES)
  get_property(_folders GLOBAL PROPERTY TESSALY_FOLDERS)
  get_property(_tests GLOBAL PROPERTY TESSALY_TEST_PROGRAMS)
  set(_map "")
  foreach(lib IN LISTS _cores)
    string(APPEND _map "core ${lib}\n")
  endforeach()
  foreach(lib IN LISTS _libs _tests)
    tessaly_link_closure(${lib} _closure)
    if(lib IN_LIST _cores)
      foreach(dep IN LISTS _closure)
        if(dep MATCHES "^Qt[0-9]*::")
          message(FATAL_ERROR "${lib} is a Qt-free library but links ${dep}")
        endif()
      endforeach()
    endif()
    set(_reach)
    foreach(dep IN LISTS _closure)
      if(dep IN_LIST _libs)
        list(APPEND _reach ${dep})
      endif()
    endforeach()
    list(JOIN _reach "," _reachText)
    string(APPEND _map "reach ${lib} ${_reachText}\n")
  endforeach()
  foreach(entry IN LISTS _folders)
    string(REPLACE "=" " " _line "${entry}")
    string(APPEND _map "folder ${_line}\n")
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/tessaly_layers.txt "${_map}")
  if(TESSALY_TESTS)
    add_test(NAME layers COMMAND ${CMAKE_COMMAND} -DMAP=${PROJECT_BINARY_DIR}/tessaly_layers.txt
             -DROOT=${PROJECT_SOURCE_DIR} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
    # The check itself, on a small tree where a Qt-free library reaches up.
    set(_fixture ${PROJECT_SOURCE_DIR}/tests/data/layers)
    add_test(NAME layers_check_finds_crossings COMMAND ${CMAKE_COMMAND} -DMAP=${_fixture}/layers.txt
             -DROOT=${_fixture} -P ${PROJECT_SOURCE_DIR}/cmake/check_layers.cmake)
    set_tests_properties(layers_check_finds_crossings PROPERTIES PASS_REGULAR_EXPRESSION
      "low.cpp includes <QString> in a Qt-free library \\(low\\).*low.cpp includes high/high.h of high, which low does not link.*2 include")
  endif()
endfunction()

# Test programs and replays are built to be run, not debugged: without debug
# information and at -O1 they compile in about half the time of -O2 -g. Debug
# builds and sanitizer builds keep their own flags (reports want line numbers).
set(TESSALY_TEST_COMPILE_OPTIONS "")
if(NOT TESSALY_SANITIZING)
  set(TESSALY_TEST_COMPILE_OPTIONS "$<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-O1;-g0>")
endif()

# TESSALY_QUICK_BUILD (./test.sh): the libraries and the programs on them are
# compiled like the tests, and the units of a target in batches (unity build), so
# that the headers they share (Qt, gtest) are parsed once per batch, not per unit.
set(TESSALY_UNITY_BATCH 16 CACHE STRING "Units per unity batch under TESSALY_QUICK_BUILD")
# In a batch every unit is an included file, and gcc then warns of each class that
# uses a type of the unit's anonymous namespace.
function(tessaly_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TESSALY_UNITY_BATCH})
  target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
endfunction()
function(tessaly_quick_build target)
  if(TESSALY_QUICK_BUILD)
    target_compile_options(${target} PRIVATE ${TESSALY_TEST_COMPILE_OPTIONS})
    tessaly_unity(${target})
  endif()
endfunction()

# One GoogleTest program per test folder, with the folder's *.cpp/*.h. QT runs it
# inside a QApplication (offscreen); without it the program has gtest's own main
# and must not need Qt. SHARDS splits a long program into that many ctest
# entries (gtest sharding) so that they run side by side.
function(tessaly_test_dir name)
  cmake_parse_arguments(ARG "QT" "SHARDS" "DEPS" ${ARGN})
  file(GLOB _src CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT _src)
    return()
  endif()
  add_executable(${name} ${_src})
  if(ARG_QT)
    set(_main tessaly_test_main_qt)
  else()
    set(_main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} tessaly_test_support ${_main} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TESSALY_TESTDATA="${PROJECT_SOURCE_DIR}/tests/data"
    TESSALY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_compile_options(${name} PRIVATE ${TESSALY_TEST_COMPILE_OPTIONS})
  if(TESSALY_QUICK_BUILD)
    tessaly_unity(${name})
  endif()
  tessaly_note_folder(${CMAKE_CURRENT_SOURCE_DIR} ${name})
  set_property(GLOBAL APPEND PROPERTY TESSALY_TEST_PROGRAMS ${name})
  tessaly_needs_moc(_moc ${_src})
  set_target_properties(${name} PROPERTIES AUTOMOC ${_moc})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(ARG_SHARDS EQUAL 1)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
  else()
    math(EXPR _last "${ARG_SHARDS} - 1")
    foreach(i RANGE ${_last})
      add_test(NAME ${name}_${i} COMMAND ${name})
      set_tests_properties(${name}_${i} PROPERTIES TIMEOUT 600 ENVIRONMENT
        "QT_QPA_PLATFORM=offscreen;GTEST_TOTAL_SHARDS=${ARG_SHARDS};GTEST_SHARD_INDEX=${i}")
    endforeach()
  endif()
endfunction()
