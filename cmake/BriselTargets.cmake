# Shared build settings and small helpers used by every folder.

set(BRISEL_WARNINGS -Wall -Wextra -Wpedantic)
if(BRISEL_WERROR)
  list(APPEND BRISEL_WARNINGS -Werror)
endif()
if(BRISEL_SANITIZE)
  # GCC's flow analysis is noisy under the sanitizers' instrumentation.
  list(APPEND BRISEL_WARNINGS -Wno-maybe-uninitialized -Wno-null-dereference)
  # Three checks of the undefined-behaviour set stay off: null, alignment and
  # pointer-overflow put a check and a static record at almost every member
  # access. Their records, padded by AddressSanitizer and each needing a load-
  # time relocation, made up some 300 of a test program's 430 MB (some 40
  # programs: the build folder outgrew a CI machine's disk) and a quarter of
  # the compile time. A null access still stops the program, as a reported
  # SEGV with its stack; x86 forgives misalignment.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=null,alignment,pointer-overflow
                      -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Applies our warning set to a target of our own.
# AddressSanitizer's settings for every test. The leak check's tracer reads
# the dynamic TLS ranges the runtime recorded from __tls_get_addr; with this
# compiler's runtime and glibc 2.36 the record for a loaded library's TLS (the
# IPC bridge's) now and then holds garbage, and the tracer dies on it at exit
# ("Tracer caught signal 11"), failing a test that passed. Without the
# interception dynamic TLS blocks are ordinary heap blocks to the leak check.
set(BRISEL_TEST_ASAN_OPTIONS "detect_leaks=1:abort_on_error=0:intercept_tls_get_addr=0")
set(BRISEL_TEST_CASES_PER_SHARD 25 CACHE STRING "GoogleTest cases per ctest entry (one process each)")

function(brisel_warnings target)
  target_compile_options(${target} PRIVATE ${BRISEL_WARNINGS})
endfunction()

# brisel_component(<name> [QML_URI <uri>] [DEPS <targets>...] [EXTRA_SOURCES <files>...])
# A static library `app_<name>` from every .cpp below the calling folder,
# linked into the shared application module. Folders own their component, so
# adding a file needs no change to any CMakeLists. A subfolder with a
# CMakeLists.txt of its own is another component and is left out.
#
# With QML_URI the folder is also one QML module of that name: its C++ types
# (QML_ELEMENT and friends) and every .qml/.js file below it, plus the .svg
# and .png files under an `images/` folder, form one static module whose
# plugin the application module imports. Views are compiled by qmlcachegen and
# checked by qmllint (target `all_qmllint`, run by scripts/test).
function(brisel_component name)
  cmake_parse_arguments(ARG "" "QML_URI" "DEPS;EXTRA_SOURCES" ${ARGN})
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
  if(cpp_srcs OR ARG_QML_URI)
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
  if(ARG_QML_URI)
    brisel_qml_module(app_${name} ${ARG_QML_URI})
  endif()
endfunction()

# brisel_qml_module(<target> <uri>): turns the static library <target> of the
# calling folder into the QML module <uri> (see brisel_component).
function(brisel_qml_module target uri)
  file(GLOB_RECURSE qml_files CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/*.qml" "${CMAKE_CURRENT_SOURCE_DIR}/*.js")
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}"
       "${CMAKE_CURRENT_SOURCE_DIR}/images/*.svg" "${CMAKE_CURRENT_SOURCE_DIR}/images/*.png")
  # A file's type name is its base name; the folders inside a module only
  # group the sources.
  foreach(file ${qml_files})
    get_filename_component(base "${file}" NAME)
    set_source_files_properties("${file}" PROPERTIES QT_RESOURCE_ALIAS "${base}")
  endforeach()
  qt_add_qml_module(${target}
    URI ${uri}
    VERSION 1.0
    RESOURCE_PREFIX /qt/qml
    PLUGIN_TARGET ${target}plugin
    QML_FILES ${qml_files}
    RESOURCES ${resources}
    DEPENDENCIES QtQuick)
  target_link_libraries(${target} PUBLIC Qt6::Qml Qt6::Quick)
  # The generated type registrations include each header by its base name,
  # so every folder of the module that holds headers is on the include path.
  file(GLOB_RECURSE module_headers CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  set(header_dirs)
  foreach(header ${module_headers})
    get_filename_component(header_dir "${header}" DIRECTORY)
    list(APPEND header_dirs "${header_dir}")
  endforeach()
  list(REMOVE_DUPLICATES header_dirs)
  list(REMOVE_ITEM header_dirs "${CMAKE_CURRENT_SOURCE_DIR}")
  if(header_dirs)
    target_include_directories(${target} PRIVATE ${header_dirs})
  endif()
  set_property(GLOBAL APPEND PROPERTY BRISEL_APP_QML_PLUGINS ${target}plugin)
endfunction()

# brisel_test(<name> SOURCES <files>... LIBS <targets>...)
# A GoogleTest executable registered with CTest. Tests run with the offscreen
# platform and from their own build folder.
function(brisel_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} brisel_build_paths GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  brisel_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  # Overwrite scripts run in the runner program of the build's program folder.
  target_sources(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/script_runner_location.cpp")
  if(TARGET BriselScriptRunner)
    add_dependencies(${name} BriselScriptRunner)
  endif()
  # One process per shard of the program's cases, not one per case: each
  # start of a sanitizer-instrumented program costs about a second of
  # processor time, which some 1,500 cases paid apiece. GoogleTest splits the
  # cases itself (GTEST_TOTAL_SHARDS/GTEST_SHARD_INDEX); the shards, one per
  # BRISEL_TEST_CASES_PER_SHARD cases written in the sources, let a long
  # program's cases run side by side. Each case's name and result stay in
  # the output (ctest --output-on-failure, or the program run by hand).
  set(cases 0)
  foreach(source ${ARG_SOURCES})
    if(source MATCHES "\\.cpp$")
      file(STRINGS "${source}" found REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(")
      list(LENGTH found n)
      math(EXPR cases "${cases} + ${n}")
    endif()
  endforeach()
  math(EXPR shards "(${cases} + ${BRISEL_TEST_CASES_PER_SHARD} - 1) / ${BRISEL_TEST_CASES_PER_SHARD}")
  if(shards LESS 1)
    set(shards 1)
  endif()
  set(environment
    "QT_QPA_PLATFORM=offscreen"
    "ASAN_OPTIONS=${BRISEL_TEST_ASAN_OPTIONS}"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp"
    "GTEST_TOTAL_SHARDS=${shards}")
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    if(shards EQUAL 1)
      set(test_name ${name})
    else()
      set(test_name ${name}.${shard})
    endif()
    add_test(NAME ${test_name} COMMAND ${name} --gtest_color=no)
    # A case's own limit was 300 s; a shard's cases share one.
    set_tests_properties(${test_name} PROPERTIES
      ENVIRONMENT "${environment};GTEST_SHARD_INDEX=${shard}"
      TIMEOUT 900
      COST ${cases})
  endforeach()
endfunction()

function(brisel_add_subdirectories)
  file(GLOB children RELATIVE "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}/*")
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}/${child}" AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt")
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The static QML plugins of those of the given libraries that have one
# (target "<library>plugin"), for a program that loads their modules.
function(brisel_qml_plugins_of out)
  set(plugins)
  foreach(lib ${ARGN})
    if(TARGET ${lib}plugin)
      list(APPEND plugins ${lib}plugin)
    endif()
  endforeach()
  set(${out} ${plugins} PARENT_SCOPE)
endfunction()

# brisel_qml_test(<name> INPUT <dir> LIBS <targets>... [SEED <folder>] [TYPES <sources>...] [ENVIRONMENT <k=v>...])
# A Qt Quick Test executable running every tst_*.qml of <dir> under the
# offscreen platform, through the one main of them all
# (tests/support/quick_test_main.cpp). LIBS names the components whose QML
# modules the tests import (their plugins come along).
function(brisel_qml_test name)
  # SEED: over a global state seeded from tests/fixtures/ui/<SEED> (its name
  # is BRISEL_QML_TEST_SEED in every source of the program). TYPES: the
  # program's own sources: its test types, and the setup it names with
  # BRISEL_QUICK_TEST_SETUP (tests/support/quick_test_setup.h) when it needs
  # more than the main's own.
  cmake_parse_arguments(ARG "" "INPUT;SEED;TIMEOUT" "LIBS;ENVIRONMENT;TYPES" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} "${PROJECT_SOURCE_DIR}/tests/support/quick_test_main.cpp" ${ARG_TYPES})
  if(ARG_SEED)
    target_compile_definitions(${name} PRIVATE BRISEL_QML_TEST_SEED="${ARG_SEED}")
  endif()
  brisel_qml_plugins_of(plugins ${ARG_LIBS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ${plugins} app_theme app_themeplugin app_l10n app_l10nplugin
    Qt6::Qml Qt6::Quick Qt6::QuickControls2 Qt6::QuickTest)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE brisel_build_paths)
  brisel_warnings(${name})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  add_test(NAME ${name} COMMAND ${name} -input "${ARG_INPUT}")
  # A Qt Quick test program runs for minutes where most tests take
  # seconds: started first (ctest orders a run without history by cost), the
  # long ones do not end the run alone.
  set_tests_properties(${name} PROPERTIES
    COST 100
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QUICK_CONTROLS_MATERIAL_THEME=Light;ASAN_OPTIONS=${BRISEL_TEST_ASAN_OPTIONS};UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/.ci/lsan.supp;${ARG_ENVIRONMENT}"
    TIMEOUT ${ARG_TIMEOUT})
endfunction()
