# Run by CPack once it has staged the install: the uninstaller's lists of the
# files and folders the install wrote, for NSIS.template.in's
# RemoveInstalledFiles and RemoveInstalledFolders. CPack's own lists remove
# without /REBOOTOK, so that a file in use stays for good; each line here
# takes its macro's REBOOTOK, /REBOOTOK or nothing.
if(NOT CPACK_GENERATOR STREQUAL "NSIS")
    return()
endif()

file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE "${CPACK_TEMPORARY_DIRECTORY}"
     "${CPACK_TEMPORARY_DIRECTORY}/*")
set(CPACK_NSIS_DELETE_FILES "")
set(folders)
foreach(path IN LISTS staged)
    string(REPLACE "/" "\\" windows_path "${path}")
    if(IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/${path}")
        list(APPEND folders "${windows_path}")
    else()
        string(APPEND CPACK_NSIS_DELETE_FILES "  Delete \${REBOOTOK} \"$INSTDIR\\${windows_path}\"\n")
    endif()
endforeach()

# A folder after the folders in it: each goes once it is empty.
list(SORT folders ORDER DESCENDING)
set(CPACK_NSIS_DELETE_DIRECTORIES "")
foreach(folder IN LISTS folders)
    string(APPEND CPACK_NSIS_DELETE_DIRECTORIES "  RMDir \${REBOOTOK} \"$INSTDIR\\${folder}\"\n")
endforeach()
