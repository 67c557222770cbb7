# The entry points' names, read out of the binding's table in EntryPoints.h
# (its EntryNames array), so that the simulator's export list and the tests of
# its export table are never a second list. Included by device/CMakeLists.txt
# and by scripts run with cmake -P.
function(read_entry_names header out)
    file(READ ${header} text)
    string(REGEX MATCH "EntryNames{[^}]*}" table "${text}")
    string(REGEX MATCHALL "\"[A-Za-z_][A-Za-z0-9_]*\"" names "${table}")
    list(TRANSFORM names REPLACE "\"" "")
    list(LENGTH names count)
    if(count EQUAL 0)
        message(FATAL_ERROR "no entry names found in ${header}")
    endif()
    set(${out} ${names} PARENT_SCOPE)
endfunction()
