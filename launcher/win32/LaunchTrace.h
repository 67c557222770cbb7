#pragma once

#include <string>

// The file the simulator traces its calls to. The one RAKJOV_SIM_TRACE names
// is kept, as a full path: a relative name is taken against the folder the
// launcher was started from, since the programs it starts may look at it from
// elsewhere. Without it, a new file of the launcher's own in the user's
// temporary folder, removed when this goes.
class LaunchTrace {
public:
    LaunchTrace();
    ~LaunchTrace();
    LaunchTrace(const LaunchTrace&) = delete;
    LaunchTrace& operator=(const LaunchTrace&) = delete;

    const std::wstring& path() const { return path_; }

private:
    std::wstring path_;
    bool own_ = false;
};
