#pragma once

#include <string>
#include <utility>

// Why the launcher cannot go on, in words for its message box: what failed,
// and the system's message for why.
class LaunchError {
public:
    explicit LaunchError(std::wstring text) : text_(std::move(text)) {}
    // The last error of the system call that failed, after what.
    static LaunchError fromLastError(const std::wstring& what);

    const std::wstring& text() const { return text_; }

private:
    std::wstring text_;
};
