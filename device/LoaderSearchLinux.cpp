#include "device/LoaderSearch.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <dlfcn.h>
#include <elf.h>

namespace device::loadersearch {

namespace {

// The parts of an ELF header that decide whether the loader takes a file.
struct ElfKind {
    unsigned char elfClass = 0;
    unsigned char byteOrder = 0;
    std::uint16_t machine = 0;
};

struct MachineName {
    std::uint16_t machine;
    const char* name;
};

constexpr std::array<MachineName, 8> MachineNames{{
    {EM_386, "x86"},
    {EM_X86_64, "x86-64"},
    {EM_ARM, "ARM"},
    {EM_AARCH64, "AArch64"},
    {EM_RISCV, "RISC-V"},
    {EM_PPC, "PowerPC"},
    {EM_PPC64, "PowerPC 64"},
    {EM_S390, "S/390"},
}};

std::string machineName(std::uint16_t machine) {
    for (const MachineName& known : MachineNames) {
        if (known.machine == machine) {
            return std::to_string(machine) + " (" + known.name + ")";
        }
    }
    return std::to_string(machine);
}

const char* className(unsigned char elfClass) {
    return elfClass == ELFCLASS32 ? "ELFCLASS32" : elfClass == ELFCLASS64 ? "ELFCLASS64" : "none";
}

// Reads the header of path; an empty reason when it is an ELF file.
std::string readElfKind(const std::string& path, ElfKind& kind) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::strerror(errno);
    }
    std::array<unsigned char, EI_NIDENT + 4> header{};
    file.read(reinterpret_cast<char*>(header.data()), header.size());
    if (file.gcount() != static_cast<std::streamsize>(header.size()) ||
        std::memcmp(header.data(), ELFMAG, SELFMAG) != 0) {
        return "not an ELF file";
    }
    kind.elfClass = header[EI_CLASS];
    kind.byteOrder = header[EI_DATA];
    const unsigned low = header[EI_NIDENT + 2];
    const unsigned high = header[EI_NIDENT + 3];
    kind.machine = static_cast<std::uint16_t>(kind.byteOrder == ELFDATA2MSB ? (low << 8) | high
                                                                            : (high << 8) | low);
    return {};
}

// What the loader does with a file it finds: takes it (or stops at it with
// an error of its own, which names the file), or passes over it in silence.
struct Verdict {
    bool passedOver = false;
    std::string reason;
};

Verdict verdictOn(const std::string& path) {
    static const ElfKind own = [] {
        ElfKind kind;
        readElfKind("/proc/self/exe", kind);
        return kind;
    }();
    ElfKind kind;
    if (std::string reason = readElfKind(path, kind); !reason.empty()) {
        return {reason != "not an ELF file", reason};
    }
    if (kind.elfClass != own.elfClass) {
        return {true, std::string("wrong ELF class: ") + className(kind.elfClass) +
                          " (this program is " + className(own.elfClass) + ")"};
    }
    if (kind.byteOrder != own.byteOrder) {
        return {true, "wrong byte order"};
    }
    if (kind.machine != own.machine) {
        return {true, "built for machine " + machineName(kind.machine) + ", this program for " +
                          machineName(own.machine)};
    }
    return {};
}

std::vector<std::string> splitEntries(std::string_view libraryPath) {
    std::vector<std::string> entries;
    std::size_t begin = 0;
    while (true) {
        const std::size_t end = libraryPath.find_first_of(":;", begin);
        entries.emplace_back(libraryPath.substr(begin, end - begin));
        if (end == std::string_view::npos) {
            return entries;
        }
        begin = end + 1;
    }
}

// The loader cache's paths for fileName, of any class (glibc's
// "glibc-ld.so.cache1.1": a header of 48 bytes, then entries of 24 bytes whose
// key and value are offsets of strings from the file's start).
std::vector<std::string> cachedPaths(const std::string& fileName) {
    std::ifstream file("/etc/ld.so.cache", std::ios::binary);
    const std::string cache{std::istreambuf_iterator<char>(file), {}};
    constexpr std::string_view Magic = "glibc-ld.so.cache1.1";
    constexpr std::size_t HeaderSize = 48;
    constexpr std::size_t EntrySize = 24;
    std::vector<std::string> paths;
    if (cache.size() < HeaderSize || cache.compare(0, Magic.size(), Magic) != 0) {
        return paths;
    }
    const auto word = [&cache](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, cache.data() + at, sizeof value);
        return std::size_t{value};
    };
    const auto text = [&cache](std::size_t at) {
        return at < cache.size() ? std::string(cache.c_str() + at) : std::string();
    };
    const std::size_t count = word(Magic.size());
    for (std::size_t i = 0; i < count && HeaderSize + (i + 1) * EntrySize <= cache.size(); ++i) {
        const std::size_t entry = HeaderSize + i * EntrySize;
        if (text(word(entry + 4)) == fileName) {
            paths.push_back(text(word(entry + 8)));
        }
    }
    return paths;
}

// The loader's own folders: the one its C library came from (and the /usr
// twin of a /lib folder), then the plain ones.
std::vector<std::string> systemFolders() {
    std::vector<std::string> folders;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&dlopen), &info) && info.dli_fname) {
        std::string libc = info.dli_fname;
        const std::string folder = libc.substr(0, libc.rfind('/'));
        folders.push_back(folder);
        if (folder.rfind("/lib", 0) == 0) {
            folders.push_back("/usr" + folder);
        }
    }
    for (const char* plain : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"}) {
        folders.emplace_back(plain);
    }
    return folders;
}

// How long the "$ORIGIN" that begins entry is, or 0.
std::size_t originLength(std::string_view entry) {
    for (std::string_view origin : {"$ORIGIN", "${ORIGIN}"}) {
        if (entry.substr(0, origin.size()) == origin &&
            (entry.size() == origin.size() || entry[origin.size()] == '/')) {
            return origin.size();
        }
    }
    return 0;
}

// "$ORIGIN" is the program's own folder, an absolute path.
bool isAbsolute(std::string_view entry) {
    return originLength(entry) > 0 || (!entry.empty() && entry.front() == '/');
}

// The folder that an absolute entry names in its text: "$ORIGIN" as the
// program's folder, "." and ".." taken as written, no trailing slash. Links
// are not followed.
std::string named(std::string_view entry) {
    std::string path(entry);
    if (const std::size_t origin = originLength(entry); origin > 0) {
        std::error_code error;
        const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
        path = program.parent_path().string() + path.substr(origin);
    }
    path = std::filesystem::path(path).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

// A string without '=' is no setting; the loader passes over it too.
std::vector<std::string_view> libraryPathSettings(const char* const* environment) {
    constexpr std::string_view Prefix = "LD_LIBRARY_PATH=";
    std::vector<std::string_view> settings;
    for (; *environment; ++environment) {
        const std::string_view setting(*environment);
        if (setting.substr(0, Prefix.size()) == Prefix) {
            settings.push_back(setting.substr(Prefix.size()));
        }
    }
    return settings;
}

// The loader ignores an empty LD_LIBRARY_PATH as a whole.
std::vector<std::string> relativeEntries(std::string_view libraryPath) {
    std::vector<std::string> relative;
    if (libraryPath.empty()) {
        return relative;
    }
    for (std::string& entry : splitEntries(libraryPath)) {
        if (!isAbsolute(entry)) {
            relative.push_back(std::move(entry));
        }
    }
    return relative;
}

// A folder that cannot be resolved is none the loader searches.
std::vector<std::string> currentDirectoryEntries(std::string_view libraryPath) {
    std::vector<std::string> found;
    std::error_code error;
    const std::string current = std::filesystem::current_path(error).string();
    if (libraryPath.empty() || error) {
        return found;
    }
    for (std::string& entry : splitEntries(libraryPath)) {
        if (!isAbsolute(entry)) {
            continue;
        }
        const std::string folder = named(entry);
        const auto real = std::filesystem::canonical(folder, error);
        if (!error && real == current && folder != current) {
            found.push_back(std::move(entry));
        }
    }
    return found;
}

// In the loader's order, up to the first file that it takes or stops at.
Search search(const std::string& fileName, std::string_view libraryPath) {
    struct Candidate {
        std::string path;
        const char* where;
    };
    std::vector<Candidate> candidates;
    if (!libraryPath.empty()) {
        for (const std::string& entry : splitEntries(libraryPath)) {
            const std::string folder = isAbsolute(entry) ? named(entry) : entry;
            candidates.push_back({folder + "/" + fileName, "in a folder of LD_LIBRARY_PATH"});
        }
    }
    for (std::string& path : cachedPaths(fileName)) {
        candidates.push_back({std::move(path), "in the loader's cache (/etc/ld.so.cache)"});
    }
    for (const std::string& folder : systemFolders()) {
        candidates.push_back({folder + "/" + fileName, "in a system library folder"});
    }

    Search found;
    std::set<std::string> seen;
    for (const Candidate& candidate : candidates) {
        std::error_code error;
        const auto canonical = std::filesystem::canonical(candidate.path, error);
        if (error || !seen.insert(canonical.string()).second) {
            continue;
        }
        Verdict verdict = verdictOn(candidate.path);
        if (!verdict.passedOver) {
            found.path = candidate.path;
            found.where = candidate.where;
            found.fault = std::move(verdict.reason);
            break;
        }
        found.passedOver.push_back(candidate.path + ": " + verdict.reason);
    }
    return found;
}

} // namespace device::loadersearch
