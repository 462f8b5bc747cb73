# Runs the user-interface compiler on every form and fails on any message it prints.
#   cmake -DUIC=<uic> -DFORMS_DIR=<folder> -P uicforms.cmake
file(GLOB forms "${FORMS_DIR}/*.ui")
list(LENGTH forms count)
if(count EQUAL 0)
    message(FATAL_ERROR "no forms in ${FORMS_DIR}")
endif()
foreach(form IN LISTS forms)
    execute_process(COMMAND "${UIC}" "${form}" -o /dev/null
        RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE output)
    if(NOT result EQUAL 0 OR NOT errors STREQUAL "" OR NOT output STREQUAL "")
        message(FATAL_ERROR "${form}: uic said (${result}): ${errors}${output}")
    endif()
endforeach()
message(STATUS "uic compiled ${count} forms without a message")
