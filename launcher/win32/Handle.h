/*
 * Owns one Win32 handle at a time: moves pass it on through release, and reset closes the old one
 * before keeping the next, so that each handle is closed once.
 */
#pragma once

#include <windows.h>

// A kernel object handle, closed when it goes.
class Handle {
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(other.release()) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(nullptr); }

    HANDLE get() const { return handle_; }
    // Null alone means empty, so INVALID_HANDLE_VALUE must not be put in: it would count as held.
    explicit operator bool() const { return handle_ != nullptr; }

private:
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(HANDLE handle) {
        if (handle_) {
            CloseHandle(handle_);
        }
        handle_ = handle;
    }

    HANDLE handle_ = nullptr;
};
