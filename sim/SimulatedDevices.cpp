/*
 * Holds the simulated devices' state and answers each library call with a result code. init sets
 * up the devices once, openFirst stamps the caller's reference, and the setters and close find the
 * device again from that stamp. Each public method holds the mutex from start to end, so
 * openDevice and line run under it and must not lock it again.
 */
#include "sim/SimulatedDevices.h"

#include <cstring>

namespace sim {

using trace::Result;

namespace {

constexpr std::uint32_t RefMagic = 0x4a4f5652; // "RVOJ"

struct RefHead {
    std::uint32_t magic;
    std::uint32_t handle; // device index + 1
};
static_assert(sizeof(RefHead) <= sizeof(device::DeviceRef));

// The copy makes no demand on the alignment of the caller's bytes. ref must not be null.
RefHead readHead(const device::DeviceRef* ref) {
    RefHead head{};
    std::memcpy(&head, ref->bytes.data(), sizeof head);
    return head;
}

void writeHead(device::DeviceRef* ref, RefHead head) {
    std::memcpy(ref->bytes.data(), &head, sizeof head);
}

} // namespace

Result SimulatedDevices::init(unsigned deviceCount) {
    const std::lock_guard lock(mutex_);
    // A repeated init keeps the devices and their state, as hardware would.
    if (!initialised_) {
        // New devices start closed with their lines at zero; a count of 0 is accepted, and
        // openFirst then returns NoDevice.
        devices_.resize(deviceCount);
        initialised_ = true;
    }
    return Result::Ok;
}

Result SimulatedDevices::openFirst(device::DeviceRef* ref) {
    const std::lock_guard lock(mutex_);
    if (!ref) {
        return Result::NullReference;
    }
    if (!initialised_) {
        return Result::NotInitialised;
    }
    if (devices_.empty()) {
        return Result::NoDevice;
    }
    // Opening an open reference simply opens it again.
    devices_.front().open = true;
    writeHead(ref, {RefMagic, 1});
    return Result::Ok;
}

Result SimulatedDevices::setISink(device::DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                  std::uint8_t level) {
    const std::lock_guard lock(mutex_);
    Result result = Result::Ok;
    Line* target = line(ref, port, bit, result);
    if (!target) {
        return result;
    }
    if (level > trace::MaxSinkLevel) {
        return Result::BadLevel;
    }
    target->sinkLevel = level;
    return Result::Ok;
}

Result SimulatedDevices::setDataBit(device::DeviceRef* ref, std::uint8_t port, std::uint8_t bit,
                                    std::int16_t value) {
    const std::lock_guard lock(mutex_);
    Result result = Result::Ok;
    Line* target = line(ref, port, bit, result);
    if (!target) {
        return result;
    }
    // Any non-zero value sets the bit, so -1 counts as 1.
    target->data = value != 0;
    return Result::Ok;
}

Result SimulatedDevices::close(device::DeviceRef* ref) {
    const std::lock_guard lock(mutex_);
    if (!ref) {
        return Result::NullReference;
    }
    Device* device = openDevice(ref);
    if (!device) {
        return Result::NotOpen;
    }
    // Copies of the reference stop working too, while the lines keep their values for the next
    // opening.
    device->open = false;
    writeHead(ref, {});
    return Result::Ok;
}

SimulatedDevices::Device* SimulatedDevices::openDevice(const device::DeviceRef* ref) {
    const RefHead head = readHead(ref);
    // Handle 0 is refused before the subtraction below, which would wrap around. With one device,
    // only handle 1 passes.
    if (head.magic != RefMagic || head.handle == 0 || head.handle > devices_.size()) {
        return nullptr;
    }
    Device& device = devices_[head.handle - 1];
    return device.open ? &device : nullptr;
}

// The first failed check decides the code: reference, then port, then bit. On success result is
// left alone.
SimulatedDevices::Line* SimulatedDevices::line(device::DeviceRef* ref, std::uint8_t port,
                                               std::uint8_t bit, Result& result) {
    if (!ref) {
        result = Result::NullReference;
        return nullptr;
    }
    Device* device = openDevice(ref);
    if (!device) {
        result = Result::NotOpen;
        return nullptr;
    }
    if (port >= trace::Ports) {
        result = Result::BadPort;
        return nullptr;
    }
    if (bit >= trace::BitsPerPort) {
        result = Result::BadBit;
        return nullptr;
    }
    // With 8 bits per port, port 2 bit 3 is element 19.
    return &device->lines[std::size_t{port} * trace::BitsPerPort + bit];
}

} // namespace sim
