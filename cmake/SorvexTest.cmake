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

# sorvex_library(NAME lib [LIBS a b ...] [TEST_LIBS c d ...] [INCLUDES dirs...] [QT])
# A folder's library: every .cpp of the folder but the *_test.cpp files, which form one test program
# (lib_tests). Files are picked up as they are added, so folders shared by several people need no edits here.
function(sorvex_library)
  cmake_parse_arguments(L "QT" "NAME" "LIBS;TEST_LIBS;INCLUDES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cpp$")
  if(srcs)
    add_library(${L_NAME} STATIC ${srcs})
    target_link_libraries(${L_NAME} PUBLIC ${L_LIBS})
    target_include_directories(${L_NAME} PUBLIC ${L_INCLUDES})
  else()
    add_library(${L_NAME} INTERFACE)
    target_link_libraries(${L_NAME} INTERFACE ${L_LIBS})
    target_include_directories(${L_NAME} INTERFACE ${L_INCLUDES})
  endif()
  if(tests)
    set(qt "")
    if(L_QT)
      set(qt QT)
    endif()
    sorvex_add_test(NAME ${L_NAME}_tests SOURCES ${tests} LIBS ${L_NAME} ${L_TEST_LIBS} ${qt})
  endif()
endfunction()
