# The case files of tests/cases/, compiled into a test program: one source
# defining CaseFileText (tests/case_file.h), made again when a file changes.
set(METER_CASE_FILES curves.txt input_keywords.txt settle_window.txt)

function(meter_test_cases target)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/${target}_case_files.cc)
  set(inputs ${METER_CASE_FILES})
  list(TRANSFORM inputs PREPEND ${PROJECT_SOURCE_DIR}/tests/cases/)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DOUTPUT=${output} -DFOLDER=${PROJECT_SOURCE_DIR}/tests/cases
            "-DNAMES=${METER_CASE_FILES}" -P ${PROJECT_SOURCE_DIR}/cmake/embed_test_cases.cmake
    DEPENDS ${inputs} ${PROJECT_SOURCE_DIR}/cmake/embed_test_cases.cmake
    COMMENT "Compiling the shared test cases into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${output})
endfunction()
