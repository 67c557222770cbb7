#pragma once

#include <string>
#include <vector>

namespace ui {

// ledblinker's command line, the same in both front ends and in the usual
// form of its siblings': --help (-h) or --version (-v) alone, said on
// standard output with exit status 0 before any window; anything else is a
// wrong command line, said with the usage on standard error, status 2. No
// arguments: the window.
class CommandLine {
public:
    enum class Request { Window, Help, Version, Wrong };

    // The arguments after the program's name, in UTF-8.
    explicit CommandLine(const std::vector<std::string>& arguments);

    Request request() const { return request_; }
    // What to say, lines ended by '\n'; for Version it names the device
    // library the search finds now, which is neither loaded nor called.
    std::string text() const;
    bool isError() const { return request_ == Request::Wrong; }
    int exitStatus() const { return isError() ? 2 : 0; }

private:
    Request request_ = Request::Window;
    std::string wrong_; // what is wrong, for Wrong
};

} // namespace ui
