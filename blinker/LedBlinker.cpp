#include "blinker/LedBlinker.h"

#include "blinker/LedChannels.h"
#include "device/DeviceLibrary.h"

namespace blinker {

using device::DeviceLibrary;

// No result is examined: a device that failed to open still gets the calls.
void LedBlinker::Start() {
    DeviceLibrary::InitJovLibraries();
    DeviceLibrary::OpenFirstJovDevice(DeviceRef);
    for (const LedChannel& led : LedChannels) {
        DeviceLibrary::SetISink(DeviceRef, led.sinkPort, led.sinkBit, SinkLevel);
    }
}

void LedBlinker::Tick() {
    LedState = static_cast<std::int16_t>(~LedState);
    for (const LedChannel& led : LedChannels) {
        DeviceLibrary::SetDataBit(DeviceRef, led.dataPort, led.dataBit, LedState);
    }
}

// The outputs keep the last tick's value: nothing clears them before the close.
void LedBlinker::Stop() {
    DeviceLibrary::CloseJovDevice(DeviceRef);
}

} // namespace blinker
