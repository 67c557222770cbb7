#include "startup/StandardStreams.h"

#include <cerrno>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

namespace startup {

void openNullOnClosed() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        // The lowest free descriptor, so fd itself: those below it are open.
        if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) != fd) {
            // No /dev/null (a bare chroot): nothing safe is left to write to,
            // so the program ends, as the C library ends a set-user-ID one.
            std::abort();
        }
    }
}

} // namespace startup
