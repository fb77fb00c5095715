include(GoogleTest)

# brisktune_add_test(<area> SOURCES <files...> [LIBS <targets...>] [GUI] [LABELS <ignored>])
# Each discovered test is labelled with its area alone (test discovery keeps one label).
#
# One test executable per area, test_<area>, in <build>/bin. GUI tests get a
# QApplication main and run offscreen; the others use GoogleTest's own main.
# Every test gets BRISKTUNE_TEST_SCRATCH, a scratch folder of its area under the
# build tree; tests that touch settings or the desktop point HOME and the XDG
# folders into a temporary folder of their own.
function(brisktune_add_test area)
  cmake_parse_arguments(T "GUI" "" "SOURCES;LIBS;LABELS" ${ARGN})
  set(exe test_${area})
  add_executable(${exe} ${T_SOURCES})
  target_include_directories(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${exe} PRIVATE ${T_LIBS} GTest::gtest)
  # The tests' own code is compiled for a quick build, not for speed (-O1 takes a third
  # less time than -O3); the product's libraries and programs they drive keep theirs.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:Release>:-O1>)
  # And in batches of up to sixteen files (CMake's unity build): GoogleTest's and Qt's
  # headers are read once a batch instead of once a file, which halves the tests'
  # build. So names at file scope, also in anonymous namespaces, are unique within an
  # area's executable, and no variable is called `signals`, `slots` or `emit` (Qt's
  # keywords, defined by a file before it in the batch).
  set_target_properties(${exe} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
  # GCC takes a test file included in its batch for a header, and would warn that each
  # test of a fixture in an anonymous namespace derives from a type of no linkage:
  # true of every file alone, and of no harm.
  target_compile_options(${exe} PRIVATE -Wno-subobject-linkage)
  target_compile_definitions(${exe} PRIVATE
    BRISKTUNE_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BRISKTUNE_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    BRISKTUNE_BIN_DIR="${CMAKE_BINARY_DIR}/bin"
    BRISKTUNE_ARTIFACTS_DIR="${CMAKE_BINARY_DIR}/test-artifacts")
  set(env "BRISKTUNE_TEST_SCRATCH=${CMAKE_BINARY_DIR}/test-scratch/${area}")
  if(BRISKTUNE_SANITIZE)
    # AddressSanitizer intercepts dlopen, so a bare "tonekit.so" is looked up with the
    # sanitizer runtime's search path instead of the program's RUNPATH ($ORIGIN).
    list(APPEND env "LD_LIBRARY_PATH=${CMAKE_BINARY_DIR}/bin")
  endif()
  if(T_GUI)
    target_sources(${exe} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support/gui_test_main.cpp)
    target_link_libraries(${exe} PRIVATE Qt6::Widgets)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  else()
    target_link_libraries(${exe} PRIVATE GTest::gtest_main)
  endif()
  gtest_discover_tests(${exe}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin
    PROPERTIES LABELS ${area} TIMEOUT 300)
  # The environment is a list, which gtest_discover_tests would split into separate
  # property words (losing every entry but the first, and the labels after them); it
  # is set on the discovered tests by a file that ctest reads after their list.
  set(environment_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_environment.cmake)
  file(WRITE ${environment_file}
    "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_file})
endfunction()

# In the sanitized build, the sanitizers watch the product: its libraries and programs,
# and the product sources some tests compile in. The tests' own code under tests/ is
# compiled without them (a third of the time; instrumented GoogleTest assertions were
# most of that build), and only linked with their runtime; nor with line tables (a
# report names the tests' functions, and the product's lines). The options are the
# target's, so that the tests' files still build in batches (a file with options of its
# own leaves its batch); the product's files among them get the sanitizers and line
# tables back. Call once, after every test folder has been added.
function(brisktune_compile_test_code_unsanitized directory)
  if(NOT BRISKTUNE_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    target_compile_options(${target} PRIVATE -fno-sanitize=all -g0)
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    foreach(source IN LISTS sources)
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      if(source MATCHES "^${CMAKE_SOURCE_DIR}/" AND NOT source MATCHES "^(${CMAKE_SOURCE_DIR}/tests|${CMAKE_BINARY_DIR})/")
        set_property(SOURCE ${source} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_OPTIONS
                     ${BRISKTUNE_SANITIZERS} -g1)
      endif()
    endforeach()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory IN LISTS subdirectories)
    brisktune_compile_test_code_unsanitized(${subdirectory})
  endforeach()
endfunction()
