#pragma once

#include "win32/Handle.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// A user at the run-time error report, on a thread of their own while the
// test's thread is inside the box's own message loop: waits for the box that
// the creating thread shows owned by owner, reads it, does whileUp, then
// presses Return on it (posting IDOK only if Return failed, so that no test
// hangs). The results are read after join().
class ReportBoxUser {
public:
    explicit ReportBoxUser(HWND owner, std::function<void(HWND box)> whileUp = {});
    ~ReportBoxUser();
    ReportBoxUser(const ReportBoxUser&) = delete;
    ReportBoxUser& operator=(const ReportBoxUser&) = delete;

    void join();

    bool found = false;
    std::int64_t foundNs = 0;
    std::wstring text;
    bool ownerEnabled = true;
    bool dismissedByReturn = false;

private:
    void use(HWND owner, DWORD thread, const std::function<void(HWND)>& whileUp);

    std::thread thread_;
};

// Standard error sent to a file of the test's own while it lives.
class CapturedStandardError {
public:
    CapturedStandardError();
    ~CapturedStandardError();

    std::string text() const;

private:
    std::string path_;
    win32::Handle file_;
    HANDLE previous_;
};
