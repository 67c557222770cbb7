#pragma once

namespace startup {

// Called first thing in main, before anything opens a file or a connection.
// POSIX: each of descriptors 0, 1 and 2 that is closed gets /dev/null, so
// that the next file or socket the program opens (the X connection, a trace)
// never becomes its standard error and has error lines written into it.
// Windows: a standard handle that is not open is cleared, so that the system
// never hands its value to another object that the program then writes to.
void openNullOnClosed();

} // namespace startup
