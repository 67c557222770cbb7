#include "device/DynamicLibrary.h"

#include "device/DeviceLibraryError.h"
#include "device/DllSearchWindows.h"
#include "win32/SystemError.h"
#include "win32/WideText.h"

#include <windows.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <string_view>

namespace device {

namespace {

using win32::narrow;
using win32::widen;

// A system message's inserts (%1 to %99, each with an optional !format!)
// all filled with subject: FormatMessage is never given arguments, since a
// message may name more inserts than any caller knows of, but the loader's
// messages name the file they are about.
std::string filled(std::string_view message, std::string_view subject) {
    std::string text;
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto isDigit = [&message](std::size_t at) {
            return at < message.size() && std::isdigit(static_cast<unsigned char>(message[at]));
        };
        if (message[i] != '%' || !isDigit(i + 1) || message[i + 1] == '0') {
            text += message[i];
            continue;
        }
        i += isDigit(i + 2) ? 2U : 1U;
        if (i + 1 < message.size() && message[i + 1] == '!') {
            const std::size_t end = message.find('!', i + 2);
            i = end == std::string_view::npos ? i : end;
        }
        text += subject;
    }
    return text;
}

// The system's own message for an error, as UTF-8, with its inserts filled.
std::string systemReason(DWORD code, std::string_view subject) {
    const std::string reason = win32::systemMessage(code);
    return filled(reason, subject) + " (error " + std::to_string(code) + ")";
}

std::string text(const std::filesystem::path& path) {
    return narrow(path.native());
}

// "ledblinker.exe"
std::string programName() {
    return text(dllsearch::modulePath(nullptr).filename());
}

// The folders searched, in order, as the error names them.
std::string searched(const dllsearch::Folders& folders) {
    return "searched, in order: " + text(folders.program) + " (beside " + programName() + "), " +
           text(folders.system) + " (the system folder)";
}

// What a user does: the maker's DLL of the program's bitness goes beside the
// program or in the system folder of that bitness, which needs an
// administrator, as does the program's folder under Program Files.
std::string whereItGoes(const char* fileName, const dllsearch::Folders& folders) {
    const std::string bits = std::to_string(dllsearch::programBits());
    std::string system =
        std::string(folders.systemName) + ", the system folder of " + bits + "-bit programs";
    if (folders.systemOfItsBitness != folders.system) {
        system += " on 64-bit Windows";
    }
    std::string what = "put the maker's " + bits + "-bit " + fileName + " beside " + programName() +
                       " or in " + system + " (" + text(folders.systemOfItsBitness) +
                       "); copying into " + folders.systemName + " needs an administrator";
    if (!folders.programFiles.empty()) {
        what += ", and so does copying into " + text(folders.program) +
                ", the folder of this copy installed under " + text(folders.programFiles);
    }
    return what;
}

// Each file found up to the one the loader took or stopped at, with what its
// header says.
std::string found(const std::vector<dllsearch::FoundFile>& files) {
    std::string list;
    for (const dllsearch::FoundFile& file : files) {
        list += "; found " + text(file.path) + (file.defect.empty() ? "" : ", " + file.defect);
    }
    return list;
}

} // namespace

// The safe default search: the application's folder, folders added with
// AddDllDirectory and System32, never the current directory. The error names
// every file found there up to the one the loader stopped at, with what its
// header says, since the loader's own message names none, then the folders
// searched and where the DLL goes.
DynamicLibrary DynamicLibrary::load(const char* fileName) {
    const std::wstring wideName = widen(fileName);
    HMODULE handle = LoadLibraryExW(wideName.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!handle) {
        const DWORD code = GetLastError();
        const dllsearch::Folders folders = dllsearch::folders();
        throw DeviceLibraryError("cannot load device library " + std::string(fileName) + ": " +
                                 systemReason(code, fileName) +
                                 found(dllsearch::foundFiles(wideName)) + "; " + searched(folders) +
                                 "; " + whereItGoes(fileName, folders));
    }
    return {reinterpret_cast<void*>(handle), narrow(dllsearch::modulePath(handle).native())};
}

// The same files as load() would find, their headers read, none loaded.
std::string DynamicLibrary::whatTheSearchFinds(const char* fileName) {
    const dllsearch::Folders folders = dllsearch::folders();
    const auto files = dllsearch::foundFiles(widen(fileName));
    std::string list;
    for (const dllsearch::FoundFile& file : files) {
        list += (list.empty() ? "" : "; then ") + text(file.path) +
                (file.besideProgram ? ", beside " + programName()
                                    : std::string(", in the system folder"));
        if (!file.defect.empty()) {
            list += ", which the loader cannot take: " + file.defect;
        }
    }
    if (!files.empty() && files.back().defect.empty()) {
        return list;
    }
    return (list.empty() ? "none found: " + std::string(fileName) + " is neither beside " +
                               programName() + " (" + text(folders.program) +
                               ") nor in the system folder (" + text(folders.system) + ")"
                         : list + "; none other found") +
           "; " + whereItGoes(fileName, folders);
}

// A DLL of that name that lacks an entry point is not the maker's.
void* DynamicLibrary::symbol(const char* name) const {
    FARPROC address = GetProcAddress(static_cast<HMODULE>(handle_), name);
    if (!address) {
        const DWORD code = GetLastError();
        const std::string file = text(std::filesystem::path(widen(fileName_.c_str())).filename());
        throw DeviceLibraryError("entry point " + std::string(name) +
                                 " not found in device library " + fileName_ + ": " +
                                 systemReason(code, name) + "; it is not the maker's " + file +
                                 ", which has all five entry points: " +
                                 whereItGoes(file.c_str(), dllsearch::folders()));
    }
    return reinterpret_cast<void*>(address);
}

} // namespace device
