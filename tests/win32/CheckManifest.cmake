# Checks that a program carries its manifest, read from the file: per-monitor
# DPI awareness, common controls 6 and asInvoker. (Wine 8 reads none of it
# back: it treats every program as per-monitor aware and never scales one.)
#   cmake -DPROGRAM=<exe> -P CheckManifest.cmake
file(STRINGS ${PROGRAM} manifest REGEX "dpiAware|Common-Controls|requestedExecutionLevel")
string(JOIN "\n" manifest ${manifest})
foreach(needed
        "<dpiAwareness[^>]*>PerMonitorV2, PerMonitor</dpiAwareness>"
        "<dpiAware[^>]*>true/pm</dpiAware>"
        "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\""
        "<requestedExecutionLevel level=\"asInvoker\"")
    if(NOT manifest MATCHES "${needed}")
        message(FATAL_ERROR "${PROGRAM}: no ${needed} in its manifest:\n${manifest}")
    endif()
endforeach()
