# sorvex_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT])
# One GoogleTest executable; its tests are discovered when ctest runs, not at build time.
function(sorvex_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    SORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set(env "")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    NO_PRETTY_VALUES
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
