# Compares the export table of a DLL, as objdump reads it from the file, with
# the entry points' names in the binding's table: exactly these, undecorated,
# less those left out.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DENTRY_POINTS=<device/EntryPoints.h>
#         [-DLEFT_OUT=<name,name,...>] -P CheckExports.cmake
cmake_minimum_required(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../../device/EntryNames.cmake)
read_entry_names(${ENTRY_POINTS} expected)
string(REPLACE "," ";" LEFT_OUT "${LEFT_OUT}")
foreach(name IN LISTS LEFT_OUT)
    if(NOT name IN_LIST expected)
        message(FATAL_ERROR "${name}, left out, is no entry point of ${ENTRY_POINTS}")
    endif()
endforeach()
list(REMOVE_ITEM expected ${LEFT_OUT})

execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed: ${status}")
endif()

string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([\t ]+\\[[ 0-9]+\\] [^\n]*\n)*" table
       "${dump}")
if(NOT table)
    message(FATAL_ERROR "${LIBRARY} has no export name table")
endif()
message(STATUS "exports of ${LIBRARY}:\n${table}")

string(REGEX MATCHALL "\\[[ 0-9]+\\] [^\n]+" found "${table}")
list(TRANSFORM found REPLACE "^\\[[ 0-9]+\\] " "")
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
