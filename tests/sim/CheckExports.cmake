# Compares the export table of a DLL, as objdump reads it from the file, with
# the names expected there: exactly these, undecorated.
#   cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DEXPECTED=<name,name,...> -P CheckExports.cmake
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
string(REPLACE "," ";" EXPECTED "${EXPECTED}")
list(SORT EXPECTED)
if(NOT found STREQUAL EXPECTED)
    message(FATAL_ERROR "exported: ${found}\nexpected: ${EXPECTED}")
endif()
