/*
 * Answers for a window's DPI, its outer size and the message font, preferring user32 functions
 * that take a DPI and falling back to older calls. Each such function is looked up on first use
 * and kept in a static, where null selects the fallback.
 */
#include "panel/win32/WindowDpi.h"

#include <cstring>

namespace panel::dpi {

namespace {

// A function of user32 that this system may not have, as the type it has.
template <typename Function> Function lookUp(const char* name) {
    // The pointer's bytes are copied into the wanted function type, which needs both to be of one
    // size. The module handle takes no reference, so nothing is freed.
    static_assert(sizeof(Function) == sizeof(FARPROC));
    Function function = nullptr;
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

unsigned systemDpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace

unsigned ofWindow(HWND window) {
    static const auto getDpiForWindow = lookUp<UINT(WINAPI*)(HWND)>("GetDpiForWindow");
    // GetDpiForWindow gives 0 for an invalid window, which ends in the system's DPI like a missing
    // function.
    const UINT dpi = getDpiForWindow ? getDpiForWindow(window) : 0;
    return dpi != 0 ? dpi : systemDpi();
}

SIZE frameSize(SIZE client, DWORD style, DWORD exStyle, unsigned dpi) {
    static const auto adjustForDpi =
        lookUp<BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    // The adjustment moves the left and top below zero, hence the differences: 300 by 200 with
    // borders of 8 and a top of 31 becomes -8, -31, 308, 208, so 316 by 239. FALSE means no menu
    // bar.
    RECT rect{0, 0, client.cx, client.cy};
    if (adjustForDpi) {
        adjustForDpi(&rect, style, FALSE, exStyle, dpi);
    } else {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

// Before SystemParametersInfoForDpi the metrics come at the system's DPI.
HFONT messageFont(unsigned dpi, LONG weight, bool italic, int percent) {
    static const auto parametersForDpi =
        lookUp<BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT)>("SystemParametersInfoForDpi");
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    LOGFONTW& font = metrics.lfMessageFont;
    if (parametersForDpi) {
        if (!parametersForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
            return nullptr;
        }
    } else {
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            return nullptr;
        }
        // From the system's DPI to the one asked for: a height of -12 at 96 becomes -18 at 144.
        // The sign, which selects character height, survives.
        font.lfHeight = MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(systemDpi()));
    }
    // Applied after the DPI, on either path: -18 at 150 percent gives -27.
    font.lfHeight = MulDiv(font.lfHeight, percent, 100);
    font.lfWeight = weight;
    font.lfItalic = italic ? TRUE : FALSE;
    return CreateFontIndirectW(&font);
}

} // namespace panel::dpi
