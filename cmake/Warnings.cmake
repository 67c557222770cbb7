# Warnings and sanitizers for every target of this project.
if(MSVC)
    add_compile_options(/W4 /permissive-)
    if(LEDBLINKER_WERROR)
        add_compile_options(/WX)
    endif()
else()
    add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
                        -Wnon-virtual-dtor -Wold-style-cast)
    if(LEDBLINKER_WERROR)
        add_compile_options(-Werror)
    endif()
endif()

if(LEDBLINKER_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# The fuzz build (clang): every target carries libFuzzer's coverage, so that
# the fuzzer sees its way through the simulator.
if(LEDBLINKER_FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()
