#include "panel/FollowedFile.h"
#include "win32/SystemError.h"
#include "win32/WideText.h"

#include <algorithm>
#include <mutex>
#include <string>

#include <windows.h>

namespace panel {

using win32::narrow;
using win32::widen;

namespace {

// The simulator keeps appending while it is read, and a new trace may take
// its place or remove it meanwhile.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

// What an open handle is: a disk file, a folder or something else.
FollowedFile::Look lookAtHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) {
        return {FollowedFile::Kind::Other, {}, 0};
    }
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {FollowedFile::Kind::Folder, {}, 0};
    }
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        return {FollowedFile::Kind::Other, {}, 0};
    }
    return {FollowedFile::Kind::Regular,
            {information.dwVolumeSerialNumber,
             (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow},
            0,
            static_cast<std::int64_t>((std::uint64_t{information.nFileSizeHigh} << 32) |
                                      information.nFileSizeLow)};
}

} // namespace

// Opened for its attributes only, which a folder allows too. The size is the
// file's own, which any handle to it gives at once: a folder's listing would
// show a write through the writer's handle only once it reaches the disk.
FollowedFile::Look FollowedFile::lookAt(const std::string& path) {
    const HANDLE handle = CreateFileW(widen(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return isMissing(error) ? Look{} : Look{Kind::Failed, {}, static_cast<int>(error)};
    }
    const Look look = lookAtHandle(handle);
    CloseHandle(handle);
    return look;
}

// One system call that asks no driver of the volume, as
// GetFileInformationByHandle does under wine for the volume's serial number
// (bench/README.md); but with no identity of the file, whose creation time
// wine changes with each write.
FollowedFile::Look FollowedFile::glanceAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(widen(path).c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = GetLastError();
        return isMissing(error) ? Look{} : Look{Kind::Failed, {}, static_cast<int>(error)};
    }
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {Kind::Folder, {}, 0};
    }
    return {
        Kind::Regular,
        {},
        0,
        static_cast<std::int64_t>((std::uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow)};
}

bool FollowedFile::isFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(widen(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The system's own: it takes either slash, the drive's current folder for
// "C:name" and the like.
std::string FollowedFile::absolute(std::string_view path) {
    const std::wstring wide = widen(path);
    std::wstring whole(MAX_PATH, L'\0');
    for (;;) {
        const DWORD size =
            GetFullPathNameW(wide.c_str(), static_cast<DWORD>(whole.size()), whole.data(), nullptr);
        if (size == 0) {
            return std::string(path);
        }
        if (size < whole.size()) {
            whole.resize(size);
            return narrow(whole);
        }
        whole.resize(size);
    }
}

// "C:\a\b" is in "C:\a", which is in "C:\", a root; so is a name alone.
std::string FollowedFile::parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return path;
    }
    // A drive's root keeps its backslash.
    return path.substr(0, slash == 2 && path[1] == ':' ? 3 : std::max<std::size_t>(slash, 1));
}

std::string FollowedFile::reason(int error) {
    const auto code = static_cast<DWORD>(error);
    if (code == ERROR_ACCESS_DENIED) {
        return "permission denied";
    }
    const std::string text = win32::systemMessage(code);
    return text.empty() ? "error " + std::to_string(code) : text;
}

FollowedFile::Look FollowedFile::open(const std::string& path) {
    close();
    const HANDLE handle = CreateFileW(widen(path).c_str(), GENERIC_READ, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return {Kind::Failed, {}, static_cast<int>(GetLastError())};
    }
    const Look look = lookAtHandle(handle);
    if (look.kind != Kind::Regular) {
        CloseHandle(handle);
        return look;
    }
    handle_ = handle;
    id_ = look.id;
    return look;
}

void FollowedFile::close() {
    if (handle_) {
        CloseHandle(handle_);
        handle_ = nullptr;
    }
}

bool FollowedFile::isOpen() const {
    return handle_ != nullptr;
}

std::int64_t FollowedFile::size() const {
    LARGE_INTEGER size{};
    return GetFileSizeEx(handle_, &size) ? size.QuadPart : 0;
}

// Another file at the path has its own size: that tells it from this one.
// (While this one is open, Windows mostly lets no other take its name.)
bool FollowedFile::isAt(const std::string& path, std::int64_t size) const {
    const Look there = glanceAt(path);
    return there.kind == Kind::Regular && there.size == size && this->size() == size;
}

// A read at an offset of its own, as pread does; the end is 0 bytes. The
// file pointer is set first, under a lock for the thread that reads ahead:
// a read at an OVERLAPPED offset also queues its completion, which under
// wine costs a round trip to its server, three a tick.
std::int64_t FollowedFile::readAt(char* into, std::size_t size, std::int64_t at) const {
    const std::lock_guard lock(reading_);
    LARGE_INTEGER where{};
    where.QuadPart = at;
    DWORD got = 0;
    if (!SetFilePointerEx(handle_, where, nullptr, FILE_BEGIN) ||
        !ReadFile(handle_, into, static_cast<DWORD>(std::min<std::size_t>(size, MAXDWORD)), &got,
                  nullptr)) {
        return -1;
    }
    return got;
}

} // namespace panel
