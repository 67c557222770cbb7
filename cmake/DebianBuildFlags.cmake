# The flags Debian builds its own packages with, every hardening feature on
# (fortified functions, stack protector, read-only relocations bound at
# start, position-independent executables), as dpkg-buildflags gives them:
# for a build whose programs go into the .deb. The optimisation and the debug
# information stay the build type's (-O2 and -g left out).
option(LEDBLINKER_DEB_BUILDFLAGS
       "Build with dpkg-buildflags' flags and DEB_BUILD_MAINT_OPTIONS=hardening=+all" OFF)
if(NOT LEDBLINKER_DEB_BUILDFLAGS)
    return()
endif()
find_program(LEDBLINKER_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT LEDBLINKER_DPKG_BUILDFLAGS)
    message(WARNING "LEDBLINKER_DEB_BUILDFLAGS: dpkg-buildflags not found (Debian's dpkg-dev): "
                    "built without Debian's hardening flags")
    return()
endif()

# Run in the source folder: its -ffile-prefix-map writes that folder as ".".
function(deb_buildflags kind out)
    execute_process(
        COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                ${LEDBLINKER_DPKG_BUILDFLAGS} --get ${kind}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g|O[0-9s]?)$")
    list(JOIN flags " " flags)
    set(${out} "${flags}" PARENT_SCOPE)
endfunction()
deb_buildflags(CPPFLAGS cppflags)
deb_buildflags(CXXFLAGS cxxflags)
deb_buildflags(LDFLAGS ldflags)
string(APPEND CMAKE_CXX_FLAGS " ${cppflags} ${cxxflags}")
foreach(kind EXE SHARED MODULE)
    string(APPEND CMAKE_${kind}_LINKER_FLAGS " ${ldflags}")
endforeach()

# Where the compiler does not make position-independent executables of its
# own accord, as Debian's does.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
