/*
 * Answers DPI questions, sizes window frames and makes message fonts, through user32 functions
 * looked up by name, with an older call in place of each one that is absent. The pointers sit in
 * one table, filled at first use and constant afterwards, and each caller tests the pointer it
 * needs. The system DPI is the common fallback: it stands in for a window's own DPI and is the
 * base from which font heights are scaled.
 */
#include "win32/Dpi.h"

#include <cstring>
#include <optional>

namespace win32::dpi {

namespace {

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetDpiForSystemFunction = UINT(WINAPI*)();
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
using SystemParametersInfoForDpiFunction = BOOL(WINAPI*)(UINT, UINT, void*, UINT, UINT);

// A function pointer of the right type from GetProcAddress's FARPROC: copied,
// since a cast between unrelated function types is undefined and warned of.
template <typename Function> Function lookUp(const char* name) {
    static_assert(sizeof(Function) == sizeof(FARPROC));
    Function function = nullptr;
    // A name that user32 does not export gives null, and the copy carries that over as a null
    // function pointer, the mark for taking the older call.
    const FARPROC address = GetProcAddress(GetModuleHandleW(L"user32.dll"), name);
    std::memcpy(&function, &address, sizeof function);
    return function;
}

struct DpiFunctions {
    GetDpiForWindowFunction getDpiForWindow = lookUp<GetDpiForWindowFunction>("GetDpiForWindow");
    GetDpiForSystemFunction getDpiForSystem = lookUp<GetDpiForSystemFunction>("GetDpiForSystem");
    AdjustWindowRectExForDpiFunction adjustWindowRectExForDpi =
        lookUp<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
    SystemParametersInfoForDpiFunction systemParametersInfoForDpi =
        lookUp<SystemParametersInfoForDpiFunction>("SystemParametersInfoForDpi");
};

const DpiFunctions& dpiFunctions() {
    // A local static is initialized once, even if threads race to the first call, so the lookups
    // are not repeated.
    static const DpiFunctions functions;
    return functions;
}

// Before SystemParametersInfoForDpi the metrics come at the system DPI and
// are scaled here.
std::optional<LOGFONTW> messageFontDescription(unsigned dpi) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (dpiFunctions().systemParametersInfoForDpi) {
        if (!dpiFunctions().systemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics,
                                                       &metrics, 0, dpi)) {
            return std::nullopt;
        }
    } else {
        if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
            return std::nullopt;
        }
        // MulDiv rounds and keeps the sign, which matters because a negative lfHeight means
        // character height: -12 at a system DPI of 96 becomes -18 for 144.
        metrics.lfMessageFont.lfHeight = MulDiv(
            metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), static_cast<int>(ofSystem()));
    }
    return metrics.lfMessageFont;
}

} // namespace

unsigned ofSystem() {
    if (dpiFunctions().getDpiForSystem) {
        return dpiFunctions().getDpiForSystem();
    }
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
    ReleaseDC(nullptr, screen);
    // Without a screen context, or with a reading of 0, the default of 96 is used, so callers can
    // divide by the result.
    return dpi > 0 ? static_cast<unsigned>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

unsigned ofWindow(HWND window) {
    if (dpiFunctions().getDpiForWindow) {
        // GetDpiForWindow gives 0 for an invalid handle, which falls through to the system DPI.
        if (const UINT dpi = dpiFunctions().getDpiForWindow(window)) {
            return dpi;
        }
    }
    return ofSystem();
}

// Before AdjustWindowRectExForDpi the frame is drawn at the system DPI.
SIZE frameSize(SIZE client, DWORD style, DWORD exStyle, unsigned dpi) {
    // The client area starts at 0,0 and the call pushes the edges outwards, so left and top turn
    // negative. With borders of 8 and a top of 31, a 200 by 100 client becomes -8,-31,208,108,
    // which is 216 by 139.
    RECT rect{0, 0, client.cx, client.cy};
    if (dpiFunctions().adjustWindowRectExForDpi) {
        dpiFunctions().adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi);
    } else {
        AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return {rect.right - rect.left, rect.bottom - rect.top};
}

HFONT messageFont(unsigned dpi) {
    const std::optional<LOGFONTW> font = messageFontDescription(dpi);
    return font ? CreateFontIndirectW(&*font) : nullptr;
}

HFONT messageFont(unsigned dpi, LONG weight, bool italic, int percent) {
    std::optional<LOGFONTW> font = messageFontDescription(dpi);
    if (!font) {
        return nullptr;
    }
    // The percentage applies to a height already fitted to dpi: -18 at 150 percent gives -27.
    font->lfHeight = MulDiv(font->lfHeight, percent, 100);
    font->lfWeight = weight;
    font->lfItalic = italic ? TRUE : FALSE;
    return CreateFontIndirectW(&*font);
}

} // namespace win32::dpi
