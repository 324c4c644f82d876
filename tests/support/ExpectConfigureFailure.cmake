# Configures FIXTURE into BINARY and passes only when the configuration fails with EXPECTED in its
# output. CMake wraps long messages at a width that depends on the path they hold, so the output's
# white space is folded before it is compared; the test then holds for a clone at any path.
execute_process(
    COMMAND ${CMAKE_COMMAND} -S ${FIXTURE} -B ${BINARY} -DNIRVO_SOURCE_DIR=${NIRVO_SOURCE_DIR}
    RESULT_VARIABLE result
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
string(REGEX REPLACE "[ \t\r\n]+" " " folded "${out} ${err}")
if(result EQUAL 0)
    message(FATAL_ERROR "configuring ${FIXTURE} succeeded; expected it to fail")
endif()
string(FIND "${folded}" "${EXPECTED}" at)
if(at EQUAL -1)
    message(FATAL_ERROR "expected \"${EXPECTED}\" in the output, got:\n${folded}")
endif()
message(STATUS "configuration failed as expected: ${EXPECTED}")
