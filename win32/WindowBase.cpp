#include "win32/WindowBase.h"

#include "win32/SystemError.h"

#include <utility>

namespace win32 {

namespace {

// LR_SHARED: the system keeps the icon, and frees it with the module.
HICON loadIcon(HINSTANCE instance, WORD iconId, int widthMetric, int heightMetric) {
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconId), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_SHARED));
}

void registerClass(HINSTANCE instance, const WindowClass& given, WNDPROC procedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    if (given.iconId != 0) {
        windowClass.hIcon = loadIcon(instance, given.iconId, SM_CXICON, SM_CYICON);
        windowClass.hIconSm = loadIcon(instance, given.iconId, SM_CXSMICON, SM_CYSMICON);
    }
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = given.background;
    windowClass.lpszClassName = given.name;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throwLastError("RegisterClassExW");
    }
}

} // namespace

WindowBase::~WindowBase() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

void WindowBase::create(HINSTANCE instance, const WindowClass& windowClass, const wchar_t* title,
                        DWORD style, DWORD exStyle, SIZE size, HWND parent) {
    registerClass(instance, windowClass, &WindowBase::procedure);
    // The system places a top-level window; one with a parent goes at its
    // corner, the default place being for top-level windows alone.
    const int at = parent ? 0 : CW_USEDEFAULT;
    if (!CreateWindowExW(exStyle, windowClass.name, title, style, at, at, size.cx, size.cy, parent,
                         nullptr, instance, this)) {
        throwLastError("CreateWindowExW");
    }
}

void WindowBase::destroy() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
}

LRESULT WindowBase::handleAfterFailure(UINT message, WPARAM wParam, LPARAM lParam) {
    return defaultProcedure(message, wParam, lParam);
}

LRESULT WindowBase::defaultProcedure(UINT message, WPARAM wParam, LPARAM lParam) const {
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

void WindowBase::keep(std::exception_ptr error) {
    if (!failure_) {
        failure_ = std::move(error);
    }
}

LRESULT CALLBACK WindowBase::procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<WindowBase*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* window = reinterpret_cast<WindowBase*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!window) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        try {
            window->windowGone();
        } catch (...) {
            window->keep(std::current_exception());
        }
        window->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_DESTROY && window->role_ == Role::Main && !window->failure_) {
        PostQuitMessage(0);
    }
    try {
        return window->failure_ ? window->handleAfterFailure(message, wParam, lParam)
                                : window->handleMessage(message, wParam, lParam);
    } catch (...) {
        window->keep(std::current_exception());
        return 0;
    }
}

} // namespace win32
