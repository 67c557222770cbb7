#include "sim/TraceFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace sim {

namespace {

// Between the system's UTF-16 and the library's UTF-8.
std::wstring wide(const std::string& text) {
    const int size = static_cast<int>(text.size());
    std::wstring result(
        static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0)),
        L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, result.data(),
                        static_cast<int>(result.size()));
    return result;
}

std::string utf8(const std::wstring& text) {
    const int size = static_cast<int>(text.size());
    std::string result(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.data(), size,
                                                                    nullptr, 0, nullptr, nullptr)),
                       '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, result.data(),
                        static_cast<int>(result.size()), nullptr, nullptr);
    return result;
}

} // namespace

TraceFile::~TraceFile() {
    if (fd_ >= 0) {
        _close(fd_);
    }
}

// Binary, so that a line is exactly the bytes built, one write each.
const char* TraceFile::open(const char* path) {
    fd_ = _wopen(wide(path).c_str(), _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
    return fd_ >= 0 ? nullptr : std::strerror(errno);
}

long long TraceFile::writeOnce(const char* data, std::size_t size) {
    return _write(fd_, data, static_cast<unsigned>(size));
}

// Only a file that still ends with the part just written.
bool TraceFile::takeBack(long long written) {
    const long long end = _lseeki64(fd_, 0, SEEK_CUR);
    return end >= written && _filelengthi64(fd_) == end && _chsize_s(fd_, end - written) == 0;
}

std::string tracePathSetting() {
    // From the process's own environment: the C runtime's wide copy may be
    // made from its ANSI one.
    constexpr wchar_t Name[] = L"RAKJOV_SIM_TRACE";
    std::wstring path(GetEnvironmentVariableW(Name, nullptr, 0), L'\0');
    path.resize(GetEnvironmentVariableW(Name, path.data(), static_cast<DWORD>(path.size())));
    return utf8(path);
}

void reportError(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

} // namespace sim
