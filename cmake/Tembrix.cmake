# Helpers shared by the directories of the build.

include(GoogleTest)

# tembrix_version_resource(<target>): embeds the program's fixed version block in the
# ".tembrix_version" section of the target, where platform::readFileVersion finds it.
function(tembrix_version_resource target)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_resource.cpp)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/version_resource.cpp.in ${out} @ONLY)
  target_sources(${target} PRIVATE ${out})
endfunction()

# tembrix_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [ENVIRONMENT VAR=value])
# One GoogleTest executable; every test in it becomes a CTest test. A test that calls
# GTEST_SKIP is reported by CTest as skipped, not passed. The CTest test <name>.whole (label
# "whole") runs the executable once with all its tests in one process, so that state leaking
# from one test into the next fails there.
# The label media-bytes marks the binaries that test code parsing bytes read from media: they
# also build and run in the sanitizer build of the fuzz targets (build/fuzz), which lists them in
# tests/media-bytes.txt.
function(tembrix_gtest name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  # Every test program ends Qt's pooled worker threads after its last test.
  add_executable(${name} ${T_SOURCES} ${CMAKE_SOURCE_DIR}/tests/support/WorkerThreadsEnd.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} platform_testing GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TEMBRIX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" TEMBRIX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Qt strings and table cases print as text in every failure and test name.
  target_compile_options(${name} PRIVATE -include ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if("media-bytes" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY TEMBRIX_MEDIA_BYTES_TESTS ${name})
  endif()
  # The tests' own code unoptimised; the code under test keeps the build's level. Test units
  # are mostly expanded test macros, which then compile in less than half the time of -O2.
  target_compile_options(${name} PRIVATE $<$<CONFIG:RelWithDebInfo>:-O0>)
  set(environment ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  # Discovered tests take a single value per property (a list would be split into separate
  # arguments), so one further variable at most, set through ENVIRONMENT_MODIFICATION.
  list(LENGTH T_ENVIRONMENT extra)
  if(extra GREATER 1)
    message(FATAL_ERROR "tembrix_gtest(${name}): at most one ENVIRONMENT variable")
  elseif(extra EQUAL 1)
    string(FIND "${T_ENVIRONMENT}" "=" at)
    string(SUBSTRING "${T_ENVIRONMENT}" 0 ${at} variable)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${T_ENVIRONMENT}" ${at} -1 value)
    list(APPEND environment ENVIRONMENT_MODIFICATION "${variable}=set:${value}")
  endif()
  set(props SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]" ${environment})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
  # Skipped tests inside the whole run leave it passed: only a failure or a crash fails it. The
  # whole runs are the longest tests, so a high cost starts them first under ctest -j.
  set(labels whole ${T_LABELS})
  add_test(NAME ${name}.whole COMMAND ${name})
  set_tests_properties(${name}.whole PROPERTIES ${environment} LABELS "${labels}" COST 1000)
endfunction()
