# The warnings, and the sanitizers or the fuzzer's coverage where the build
# asks for them, as two targets that the project's own code links, so that
# they never reach the sources of others built here (GoogleTest's).
add_library(ledblinker_warnings INTERFACE)
if(MSVC)
    target_compile_options(ledblinker_warnings INTERFACE /W4 /permissive- $<$<BOOL:${LEDBLINKER_WERROR}>:/WX>)
else()
    target_compile_options(ledblinker_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
        -Wold-style-cast $<$<BOOL:${LEDBLINKER_WERROR}>:-Werror>)
endif()

add_library(ledblinker_sanitizers INTERFACE)
if(LEDBLINKER_SANITIZE)
    target_compile_options(ledblinker_sanitizers INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(ledblinker_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz build (clang): every target of ours carries libFuzzer's coverage,
# so that the fuzzer sees its way through the simulator.
if(LEDBLINKER_FUZZ)
    target_compile_options(ledblinker_sanitizers INTERFACE -fsanitize=fuzzer-no-link)
endif()

# Links both to every target built from the folders under dir, but for those
# added as SYSTEM (others' code). Called once, at the end of the top-level
# file, so that a target added anywhere is covered without a call of its own.
function(ledblinker_link_checks dir)
    get_property(system DIRECTORY ${dir} PROPERTY SYSTEM)
    if(system)
        return()
    endif()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
            target_link_libraries(${target} PRIVATE ledblinker_warnings ledblinker_sanitizers)
        endif()
    endforeach()
    get_property(subdirectories DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdirectory ${subdirectories})
        ledblinker_link_checks(${subdirectory})
    endforeach()
endfunction()
