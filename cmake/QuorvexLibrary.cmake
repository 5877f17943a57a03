# Every library folder builds all of its sources into one static library, so adding a
# file to a folder needs no change to the build.
function(quorvex_library name)
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
endfunction()

# A home and XDG folders of the test's own under the build folder, so that nothing the test
# runs (the shell's journal, a toolkit's caches, a D-Bus autolaunch) reads or writes the
# invoking user's. Tests that need fresh ones make their own on top.
function(quorvex_test_folders test)
  set(root ${PROJECT_BINARY_DIR}/test-folders/${test})
  foreach(folder home config data cache state runtime)
    file(MAKE_DIRECTORY ${root}/${folder})
  endforeach()
  file(CHMOD ${root}/runtime PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT
    "HOME=${root}/home" "XDG_CONFIG_HOME=${root}/config" "XDG_DATA_HOME=${root}/data"
    "XDG_CACHE_HOME=${root}/cache" "XDG_STATE_HOME=${root}/state"
    "XDG_RUNTIME_DIR=${root}/runtime")
endfunction()

# One test executable per tests/<folder>/test_*.cpp, linked with the given libraries.
# Qt tests get the offscreen platform and a private runtime folder.
function(quorvex_tests)
  cmake_parse_arguments(ARG "" "LABEL" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/test_*.cpp)
  foreach(source ${tests})
    get_filename_component(test_name ${source} NAME_WE)
    set(target ${ARG_LABEL}_${test_name})
    add_executable(${target} ${source})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS})
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests/support)
    add_test(NAME ${target} COMMAND ${target})
    set_tests_properties(${target} PROPERTIES
      LABELS ${ARG_LABEL}
      TIMEOUT 300
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;QUORVEX_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUORVEX_BINARY_DIR=${PROJECT_BINARY_DIR}")
    quorvex_test_folders(${target})
  endforeach()
endfunction()
