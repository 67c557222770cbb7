#pragma once

#include <windows.h>

#include <exception>

namespace win32 {

// What a window class of ours is registered with.
struct WindowClass {
    const wchar_t* name;
    WORD iconId = 0;             // the program's icon resource; 0 for none
    HBRUSH background = nullptr; // null for a window that paints all of itself
};

// Every window of ours derives from this, after the Windows samples'
// BaseWindow: one window procedure for all of them, which finds the object
// kept with the window and hands it each message (handleMessage). The object
// lives with the window from WM_NCCREATE to WM_NCDESTROY; what comes before or
// after goes to the default procedure. No exception crosses into the system:
// the first a handler throws is kept (failure()), and from then on the
// messages go to handleAfterFailure instead.
class WindowBase {
public:
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;

    // Null until create() and once the window is destroyed.
    HWND window() const { return hwnd_; }
    // The first error a handler threw; null while none has.
    std::exception_ptr failure() const { return failure_; }

protected:
    // A main window is the program's own: its end ends the thread's message
    // loop (WM_QUIT), unless a handler has failed, for the loop then ends with
    // the failure's report. A helper window's end does not.
    enum class Role { Main, Helper };

    explicit WindowBase(Role role) : role_(role) {}
    // A window still there goes without its handlers: a derived class that
    // needs to see its own destruction calls destroy() in its destructor.
    virtual ~WindowBase();

    // Registers the class, once in a process, and makes the window, whose
    // messages reach handleMessage from WM_NCCREATE on: the derived object
    // calls it from its constructor. A top-level window goes where the system
    // places it. Throws std::system_error when the system refuses either.
    void create(HINSTANCE instance, const WindowClass& windowClass, const wchar_t* title,
                DWORD style, DWORD exStyle, SIZE size, HWND parent = nullptr);
    void destroy();

    virtual LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // Once a handler has failed: the default procedure.
    virtual LRESULT handleAfterFailure(UINT message, WPARAM wParam, LPARAM lParam);
    // At WM_NCDESTROY, the window's last message; window() is null after it.
    virtual void windowGone() {}

    LRESULT defaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) const;
    // Kept if it is the first.
    void keep(std::exception_ptr error);
    // For work outside handleMessage (a timer's signal, the loop's end): run
    // unless a handler has failed, what it throws kept as the failure.
    template <class Step> void guarded(Step step) {
        if (failure_) {
            return;
        }
        try {
            step();
        } catch (...) {
            keep(std::current_exception());
        }
    }

private:
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    const Role role_;
    HWND hwnd_ = nullptr;
    std::exception_ptr failure_;
};

} // namespace win32
