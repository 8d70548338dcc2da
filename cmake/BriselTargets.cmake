# Shared build settings and small helpers used by every folder.

set(BRISEL_WARNINGS -Wall -Wextra -Wpedantic)
if(BRISEL_WERROR)
  list(APPEND BRISEL_WARNINGS -Werror)
endif()
if(BRISEL_SANITIZE)
  # GCC's flow analysis is noisy under the sanitizers' instrumentation.
  list(APPEND BRISEL_WARNINGS -Wno-maybe-uninitialized -Wno-null-dereference)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Applies our warning set to a target of our own.
function(brisel_warnings target)
  target_compile_options(${target} PRIVATE ${BRISEL_WARNINGS})
endfunction()

# brisel_component(<name> [DEPS <targets>...] [EXTRA_SOURCES <files>...])
# A static library `app_<name>` from every .cpp below the calling folder,
# linked into the shared application module. Folders own their component, so
# adding a file needs no change to any CMakeLists. A subfolder with a
# CMakeLists.txt of its own is another component and is left out.
function(brisel_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTRA_SOURCES" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  list(FILTER srcs EXCLUDE REGEX "/CMakeFiles/")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  foreach(list_file ${own_lists})
    get_filename_component(sub "${list_file}" DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${sub}/")
  endforeach()
  set(cpp_srcs ${srcs} ${ARG_EXTRA_SOURCES})
  list(FILTER cpp_srcs INCLUDE REGEX "\\.cpp$")
  if(cpp_srcs)
    add_library(app_${name} STATIC ${srcs} ${ARG_EXTRA_SOURCES})
    target_include_directories(app_${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(app_${name} PUBLIC ${ARG_DEPS})
    brisel_warnings(app_${name})
    set_property(GLOBAL APPEND PROPERTY BRISEL_APP_COMPONENTS app_${name})
  else()
    # Headers only so far.
    add_library(app_${name} INTERFACE ${srcs})
    target_include_directories(app_${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(app_${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# brisel_test(<name> SOURCES <files>... LIBS <targets>...)
# A GoogleTest executable registered with CTest. Tests run with the offscreen
# platform and from their own build folder.
function(brisel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_definitions(${name} PRIVATE
    BRISEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    BRISEL_PROGRAM_DIR="${BRISEL_PROGRAM_DIR}")
  brisel_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Overwrite scripts run in the runner program of the build's program folder.
  target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/script_runner_location.cpp")
  if(TARGET BriselScriptRunner)
    add_dependencies(${name} BriselScriptRunner)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # The environment is a list, which the discovery's PROPERTIES would split
  # into separate arguments; a script CTest reads after the discovered tests
  # sets it on all of them whole. Child processes of a test inherit it.
  set(environment
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp")
  set(environment_script "${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake")
  file(WRITE "${environment_script}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${environment_script}")
endfunction()

# Adds every direct subfolder of the calling folder that has a CMakeLists.txt,
# in name order, so a new area needs no change to its parent.
function(brisel_add_subdirectories)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
