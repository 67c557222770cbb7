#pragma once

#include <stdexcept>

namespace device {

// The device library could not be loaded, or lacks an entry point. The message
// names the library file and the loader's own reason, or the entry point.
class DeviceLibraryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace device
