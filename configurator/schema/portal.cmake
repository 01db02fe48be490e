# Included by this folder's CMakeLists.txt.
#
# The category catalogue of upgrade step 7 (bin/schema/main/step_007.sql and bin/1.lob): written
# at build time by gen_categories (placeholder keys and descriptions; format in tools/README.md),
# or copied from SORVEX_CATEGORY_FILES, a folder holding a real step_007.sql and 1.lob.
set(SORVEX_CATEGORY_FILES "" CACHE PATH "Folder with a real step_007.sql and 1.lob for upgrade step 7")

set(category_sql ${SORVEX_SCHEMA_DIR}/main/step_007.sql)
set(category_lob ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/1.lob)
if(SORVEX_CATEGORY_FILES)
  add_custom_command(OUTPUT ${category_sql} ${category_lob}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SORVEX_CATEGORY_FILES}/step_007.sql ${category_sql}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${SORVEX_CATEGORY_FILES}/1.lob ${category_lob}
    DEPENDS ${SORVEX_CATEGORY_FILES}/step_007.sql ${SORVEX_CATEGORY_FILES}/1.lob
    VERBATIM)
else()
  # A build tool: it stays out of bin/, where the programs and their data files go.
  add_executable(gen_categories ${CMAKE_CURRENT_SOURCE_DIR}/tools/gen_categories.cpp)
  set_target_properties(gen_categories PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/tools)
  add_custom_command(OUTPUT ${category_sql} ${category_lob}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${SORVEX_SCHEMA_DIR}/main
    COMMAND gen_categories ${category_sql} ${category_lob}
    DEPENDS gen_categories
    COMMENT "Writing the category catalogue of upgrade step 7"
    VERBATIM)
endif()
add_custom_target(sorvex_category_files DEPENDS ${category_sql} ${category_lob})
add_dependencies(sorvex_schema_files sorvex_category_files)
