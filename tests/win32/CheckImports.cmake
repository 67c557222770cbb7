# Reads a program's import table with objdump and checks that it needs only
# DLLs that every Windows has (no mingw runtime: libgcc, libstdc++,
# winpthreads are linked in), and that it is a program of the window
# subsystem, which opens no console.
#   cmake -DOBJDUMP=<objdump> -DPROGRAM=<exe> -DALLOWED=<dll,dll,...> -P CheckImports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${PROGRAM} OUTPUT_VARIABLE dump RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -p ${PROGRAM} failed: ${status}")
endif()

if(NOT dump MATCHES "Subsystem[\t ]+0+2[\t ]+\\(Windows GUI\\)")
    message(FATAL_ERROR "${PROGRAM} is not a program of the Windows GUI subsystem")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" names "${dump}")
list(TRANSFORM names REPLACE "^DLL Name: " "")
list(TRANSFORM names TOLOWER)
list(SORT names)
message(STATUS "${PROGRAM} imports: ${names}")
if(NOT names)
    message(FATAL_ERROR "no import table found in ${PROGRAM}")
endif()

string(TOLOWER "${ALLOWED}" ALLOWED)
string(REPLACE "," ";" ALLOWED "${ALLOWED}")
set(foreign ${names})
list(REMOVE_ITEM foreign ${ALLOWED})
if(foreign)
    message(FATAL_ERROR "${PROGRAM} imports DLLs that are not the system's: ${foreign}")
endif()
