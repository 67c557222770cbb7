#include "trace/TraceFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace trace {

const char* TraceFile::write(std::string_view line) {
    // A part line left behind is ended first, in the same write.
    std::array<char, 512> text;
    std::size_t size = 0;
    if (midLine_) {
        text[size++] = '\n';
    }
    const std::size_t n = std::min(line.size(), text.size() - size);
    line.copy(text.data() + size, n);
    size += n;

    const long long written = writeOnce(text.data(), size);
    if (written < 0) {
        return std::strerror(errno);
    }
    if (static_cast<std::size_t>(written) < size) {
        if (written > 0 && !takeBack(written)) {
            midLine_ = true;
        }
        return "only part of a line could be written";
    }
    midLine_ = false;
    return nullptr;
}

} // namespace trace
