#include "device/DllSearchWindows.h"

#include "win32/Environment.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace device::dllsearch {

namespace {

struct Machine {
    std::uint16_t code;
    const char* name;
    int bits;
};

constexpr std::array<Machine, 5> Machines{{
    {IMAGE_FILE_MACHINE_I386, "x86", 32},
    {IMAGE_FILE_MACHINE_AMD64, "x64", 64},
    {IMAGE_FILE_MACHINE_ARM64, "ARM64", 64},
    {IMAGE_FILE_MACHINE_ARMNT, "ARM", 32},
    {IMAGE_FILE_MACHINE_IA64, "Itanium", 64},
}};

const Machine* known(std::uint16_t code) {
    for (const Machine& machine : Machines) {
        if (machine.code == code) {
            return &machine;
        }
    }
    return nullptr;
}

// Four digits hold any 16-bit code, so the conversion cannot run out of room. An x86 code gives
// "x86 (machine 0x14c)", one not in the table just the hex part.
std::string machineName(std::uint16_t code) {
    std::array<char, 4> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), code, 16).ptr;
    const std::string hex = "machine 0x" + std::string(digits.begin(), end);
    const Machine* machine = known(code);
    return machine ? std::string(machine->name) + " (" + hex + ")" : hex;
}

// The machine this program was built for, from its own header in memory.
std::uint16_t ownMachine() {
    const auto* image = reinterpret_cast<const unsigned char*>(GetModuleHandleW(nullptr));
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
    // A module handle is the address where the image starts, so header offsets can be added to it
    // directly.
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew)->FileHeader.Machine;
}

template <typename T> bool readAt(std::ifstream& file, std::streamoff offset, T& value) {
    file.seekg(offset);
    return static_cast<bool>(file.read(reinterpret_cast<char*>(&value), sizeof value));
}

// The loader reads the DOS header for the offset of the PE header, and the
// PE header for the machine; x86 and x64, the pair a user may mix up, are
// named by their bits.
std::string defectOf(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "not readable";
    }
    IMAGE_DOS_HEADER dos{};
    std::uint32_t signature = 0;
    IMAGE_FILE_HEADER header{};
    if (!readAt(file, 0, dos)) {
        // The short read left the stream failed, and tellg() would give -1 until that is cleared;
        // only then can a file of 0 bytes be told from one that is merely too short.
        file.clear();
        file.seekg(0, std::ios::end);
        return file.tellg() == 0 ? "empty, not a DLL" : "not a DLL (no PE header)";
    }
    // The order matters: e_lfanew means something only once the DOS magic matches, and the file
    // header follows the 4-byte signature.
    if (dos.e_magic != IMAGE_DOS_SIGNATURE || !readAt(file, dos.e_lfanew, signature) ||
        signature != IMAGE_NT_SIGNATURE || !readAt(file, dos.e_lfanew + 4, header)) {
        return "not a DLL (no PE header)";
    }
    const std::uint16_t own = ownMachine();
    if (header.Machine == own) {
        return {};
    }
    const Machine* theirs = known(header.Machine);
    const Machine* ours = known(own);
    // Bits alone tell only this pair apart: for an ARM64 DLL in an x64 program both sides would
    // read "64-bit", so other mixes are named by machine.
    const auto isPair = [](const Machine* machine) {
        return machine && (machine->code == IMAGE_FILE_MACHINE_I386 ||
                           machine->code == IMAGE_FILE_MACHINE_AMD64);
    };
    if (isPair(theirs) && isPair(ours)) {
        return "a " + std::to_string(theirs->bits) + "-bit DLL; this is the " +
               std::to_string(ours->bits) + "-bit program";
    }
    return "a DLL for " + machineName(header.Machine) + "; this program is for " + machineName(own);
}

// A folder that Windows names; empty if it cannot say.
std::filesystem::path namedFolder(UINT(WINAPI* get)(LPWSTR, UINT)) {
    std::wstring path(MAX_PATH, L'\0');
    const UINT size = get(path.data(), static_cast<UINT>(path.size()));
    path.resize(size < path.size() ? size : 0);
    return path;
}

// Whether folder is inside, or is, the other, whatever the letters' case.
bool isWithin(const std::filesystem::path& folder, const std::filesystem::path& outer) {
    const std::wstring& inner = folder.native();
    const std::wstring& whole = outer.native();
    return !whole.empty() && inner.size() >= whole.size() &&
           CompareStringOrdinal(inner.data(), static_cast<int>(whole.size()), whole.data(),
                                static_cast<int>(whole.size()), TRUE) == CSTR_EQUAL &&
           (inner.size() == whole.size() || inner[whole.size()] == L'\\' ||
            inner[whole.size()] == L'/');
}

} // namespace

int programBits() {
    return sizeof(void*) == 8 ? 64 : 32;
}

// A 32-bit program sees SysWOW64 as System32 on 64-bit Windows, where
// Windows names SysWOW64 to it; 32-bit Windows has none.
Folders folders() {
    Folders found{
        modulePath(nullptr).parent_path(), namedFolder(GetSystemDirectoryW), {}, "System32", {}};
    found.systemOfItsBitness = found.system;
    if (programBits() == 32) {
        if (auto wow64 = namedFolder(GetSystemWow64DirectoryW); !wow64.empty()) {
            found.systemOfItsBitness = std::move(wow64);
            found.systemName = "SysWOW64";
        }
    }
    for (const wchar_t* name : {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432"}) {
        if (auto programFiles =
                std::filesystem::path(win32::environmentVariable(name).value_or(L""));
            isWithin(found.program, programFiles)) {
            found.programFiles = std::move(programFiles);
            break;
        }
    }
    return found;
}

std::vector<FoundFile> foundFiles(const std::wstring& fileName) {
    const Folders searched = folders();
    std::vector<FoundFile> found;
    for (const std::filesystem::path& folder : {searched.program, searched.system}) {
        const std::filesystem::path path = folder / fileName;
        std::error_code error;
        if (folder.empty() || !std::filesystem::is_regular_file(path, error)) {
            continue;
        }
        found.push_back({path, folder == searched.program, defectOf(path)});
        if (found.back().defect.empty()) {
            break;
        }
    }
    return found;
}

std::filesystem::path modulePath(HMODULE module) {
    std::wstring path(MAX_PATH, L'\0');
    DWORD size = 0;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles, 260 to
    // 520 and on. A failure returns 0, which ends the loop with an empty path.
    while ((size = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size()) {
        path.resize(path.size() * 2);
    }
    path.resize(size);
    return path;
}

} // namespace device::dllsearch
