# sorvex_add_test(NAME name SOURCES a.cpp b.cpp LIBS lib1 lib2 [QT])
# One GoogleTest executable, run by CTest in shards of about eight tests each (GoogleTest's own
# GTEST_TOTAL_SHARDS / GTEST_SHARD_INDEX). A process per test would pay the embedded database
# engine's start-up (its library scan alone takes about half a second) some 1,500 times; a process
# per program would leave the largest program running alone at the end. The shard count follows
# the number of TEST macros in the sources, counted when CMake runs; so does the cost, so that on a
# first run (no timings yet) the shards of the largest programs start first.
function(sorvex_add_test)
  cmake_parse_arguments(T "QT" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_compile_definitions(${T_NAME} PRIVATE
    SORVEX_SOURCE_DIR="${CMAKE_SOURCE_DIR}" SORVEX_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # A test's own code is not what takes its time (the database engine and the code under test, built
  # optimised, do): unoptimised, the test sources compile about a third faster.
  target_compile_options(${T_NAME} PRIVATE -O0)
  set(env "")
  set(order "")
  if(T_QT)
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
    # Window tests share one application and its state (the active window, the modal stack, posted
    # events): each run takes them in another order, so a test that lives on another's leftovers
    # fails here rather than passing by luck.
    set(order --gtest_shuffle)
  endif()
  set(count 0)
  foreach(src IN LISTS T_SOURCES)
    get_filename_component(path ${src} ABSOLUTE)
    file(STRINGS ${path} macros REGEX "^(TEST|TEST_F|TEST_P|TYPED_TEST)\\(")
    list(LENGTH macros n)
    math(EXPR count "${count} + ${n}")
  endforeach()
  math(EXPR shards "(${count} + 7) / 8")
  if(shards LESS 1)
    set(shards 1)
  endif()
  math(EXPR last "${shards} - 1")
  foreach(i RANGE ${last})
    add_test(NAME ${T_NAME}/${i} COMMAND ${T_NAME} --gtest_brief=1 ${order})
    set_tests_properties(${T_NAME}/${i} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${i};${env}"
      SKIP_REGULAR_EXPRESSION "\\[  PASSED  \\] 0 tests"
      COST ${count}
      TIMEOUT 900)
  endforeach()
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
