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
    if (!loadedLibrary) {
        loadedLibrary = DynamicLibrary::load(LibraryFile);
    }
    return *loadedLibrary;
}

template <typename Fn> Fn entry(Entry which) {
    const auto index = static_cast<std::size_t>(which);
    void*& address = entryAddresses[index];
    if (!address) {
        // The names are string literals, so each view ends in a NUL.
        address = library().symbol(EntryNames[index].data());
    }
    return reinterpret_cast<Fn>(address);
}

} // namespace

std::int32_t DeviceLibrary::InitJovLibraries() {
    return entry<InitJovLibrariesFn>(Entry::InitJovLibraries)();
}

std::int32_t DeviceLibrary::OpenFirstJovDevice(DeviceRef& ref) {
    return entry<OpenFirstJovDeviceFn>(Entry::OpenFirstJovDevice)(&ref);
}

std::int32_t DeviceLibrary::SetISink(DeviceRef& ref, std::uint8_t port, std::uint8_t bit,
                                     std::uint8_t level) {
    return entry<SetISinkFn>(Entry::SetISink)(&ref, port, bit, level);
}

std::int32_t DeviceLibrary::SetDataBit(DeviceRef& ref, std::uint8_t port, std::uint8_t bit,
                                       std::int16_t value) {
    return entry<SetDataBitFn>(Entry::SetDataBit)(&ref, port, bit, value);
}

std::int32_t DeviceLibrary::CloseJovDevice(DeviceRef& ref) {
    return entry<CloseJovDeviceFn>(Entry::CloseJovDevice)(&ref);
}

const char* DeviceLibrary::fileName() {
    return LibraryFile;
}

} // namespace device
