"""ledblinker's command line as both programs answer it, the Linux one and
the Windows one, on the standard streams they are given."""

USAGE = "usage: ledblinker [--help | --version]\n"

# (arguments, exit status, standard output begins, standard error): the same
# on Linux and on Windows.
COMMAND_LINES = [
    (["--help"], 0, USAGE + "\nBlinks six LEDs", ""),
    (["-h"], 0, USAGE + "\nBlinks six LEDs", ""),
    (["--version"], 0, "ledblinker ", ""),
    (["-v"], 0, "ledblinker ", ""),
    (["--bogus"], 2, "", "ledblinker: unknown option --bogus\n" + USAGE),
    (["-x"], 2, "", "ledblinker: unknown option -x\n" + USAGE),
    (["trace"], 2, "", "ledblinker: no arguments are taken; given: trace\n" + USAGE),
    (["-"], 2, "", "ledblinker: no arguments are taken; given: -\n" + USAGE),
    (["--help", "more"], 2, "", "ledblinker: no arguments are taken; given: more\n" + USAGE),
    (["--version", "--help"], 2, "",
     "ledblinker: no arguments are taken; given: --help\n" + USAGE),
]
