#include "tests/boxlib/BoxLibrary.h"

#include "device/EntryPoints.h"

#include <cstdlib>
#include <string>
#include <string_view>

#if defined(_WIN32)
#define BOXLIB_EXPORT extern "C" __declspec(dllexport)
#else
#define BOXLIB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using device::DeviceRef;

namespace {

struct BoxAt {
    std::string entry;
    long call = 1;
    bool quits = false;
    bool boxes = true;
};

std::string_view setting(const char* name) {
    const char* text = std::getenv(name);
    return text ? text : "";
}

BoxAt boxAt() {
    static const BoxAt at = [] {
        const std::string_view where = setting("RAKJOV_BOX_AT");
        const std::size_t colon = where.find(':');
        BoxAt parsed{std::string(where.substr(0, colon))};
        if (colon != std::string_view::npos) {
            parsed.call = std::strtol(std::string(where.substr(colon + 1)).c_str(), nullptr, 10);
        }
        const std::string_view does = setting("RAKJOV_BOX_DOES");
        if (!does.empty()) {
            parsed.quits = does.find("quit") != std::string_view::npos;
            parsed.boxes = does.find("box") != std::string_view::npos;
        }
        return parsed;
    }();
    return at;
}

// Counts the calls of the entry point it stands for, and shows the box at the
// one that RAKJOV_BOX_AT names.
class BoxedEntry {
public:
    explicit BoxedEntry(const char* name) : name_(name) {}

    // The cast is unchecked, so Fn must match the export's signature and calling convention
    // exactly.
    template <typename Fn> Fn real() { return reinterpret_cast<Fn>(boxlib::realEntry(name_)); }

    std::int32_t afterCall(std::int32_t result) {
        const BoxAt& at = boxAt();
        if (++calls_ == at.call && at.entry == name_) {
            if (at.quits) {
                boxlib::askToQuit();
            }
            if (at.boxes) {
                boxlib::showBox();
            }
        }
        return result;
    }

private:
    const char* name_;
    long calls_ = 0;
};

BoxedEntry initEntry("InitJovLibraries");
BoxedEntry openEntry("OpenFirstJovDevice");
BoxedEntry sinkEntry("SetISink");
BoxedEntry dataEntry("SetDataBit");
BoxedEntry closeEntry("CloseJovDevice");

} // namespace

BOXLIB_EXPORT std::int32_t RAKJOV_CALL InitJovLibraries() {
    return initEntry.afterCall(initEntry.real<device::InitJovLibrariesFn>()());
}

BOXLIB_EXPORT std::int32_t RAKJOV_CALL OpenFirstJovDevice(DeviceRef* ref) {
    return openEntry.afterCall(openEntry.real<device::OpenFirstJovDeviceFn>()(ref));
}

BOXLIB_EXPORT std::int32_t RAKJOV_CALL SetISink(DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                                std::uint8_t level) {
    return sinkEntry.afterCall(sinkEntry.real<device::SetISinkFn>()(ref, port, bit, level));
}

BOXLIB_EXPORT std::int32_t RAKJOV_CALL SetDataBit(DeviceRef* ref, std::uint8_t port,
                                                  std::uint8_t bit, std::int16_t value) {
    return dataEntry.afterCall(dataEntry.real<device::SetDataBitFn>()(ref, port, bit, value));
}

BOXLIB_EXPORT std::int32_t RAKJOV_CALL CloseJovDevice(DeviceRef* ref) {
    return closeEntry.afterCall(closeEntry.real<device::CloseJovDeviceFn>()(ref));
}
