#include "device/DeviceLibrary.h"

#include "device/DynamicLibrary.h"
#include "device/EntryPoints.h"

#include <array>
#include <cstddef>
#include <optional>

namespace device {

namespace {

#if defined(_WIN32)
constexpr const char* LibraryFile = "rakjov.dll";
#elif defined(__APPLE__)
constexpr const char* LibraryFile = "librakjov.dylib";
#else
constexpr const char* LibraryFile = "librakjov.so";
#endif

std::optional<DynamicLibrary> loadedLibrary;
std::array<void*, EntryNames.size()> entryAddresses{};

const DynamicLibrary& library() {
    // If load() throws, the optional stays empty, so the next call tries to load again.
    if (!loadedLibrary) {
        loadedLibrary = DynamicLibrary::load(LibraryFile);
    }
    return *loadedLibrary;
}

// Entry point E, looked up at its first call, with the table's type.
template <Entry E> EntryFn<E> entry() {
    void*& address = entryAddresses[static_cast<std::size_t>(E)];
    // Null marks a slot not yet looked up. A failed lookup throws before the slot is written, so a
    // later call looks again.
    if (!address) {
        // The names are string literals, so each view ends in a NUL.
        address = library().symbol(entryName(E).data());
    }
    // The cast is unchecked: parameters and calling convention come from the table alone and must
    // match the export.
    return reinterpret_cast<EntryFn<E>>(address);
}

} // namespace

std::int32_t DeviceLibrary::InitJovLibraries() {
    return entry<Entry::InitJovLibraries>()();
}

std::int32_t DeviceLibrary::OpenFirstJovDevice(DeviceRef& ref) {
    return entry<Entry::OpenFirstJovDevice>()(&ref);
}

std::int32_t DeviceLibrary::SetISink(DeviceRef& ref, std::uint8_t port, std::uint8_t bit,
                                     std::uint8_t level) {
    return entry<Entry::SetISink>()(&ref, port, bit, level);
}

std::int32_t DeviceLibrary::SetDataBit(DeviceRef& ref, std::uint8_t port, std::uint8_t bit,
                                       std::int16_t value) {
    return entry<Entry::SetDataBit>()(&ref, port, bit, value);
}

std::int32_t DeviceLibrary::CloseJovDevice(DeviceRef& ref) {
    return entry<Entry::CloseJovDevice>()(&ref);
}

const char* DeviceLibrary::fileName() {
    return LibraryFile;
}

std::string DeviceLibrary::whatTheSearchFinds() {
    return DynamicLibrary::whatTheSearchFinds(LibraryFile);
}

} // namespace device
