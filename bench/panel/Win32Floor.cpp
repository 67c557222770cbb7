// The least a window of the system's own API can do to show the LED program's
// six lamps from its trace: the folder's change notification waited for by
// the message loop, what was appended read through a handle kept open, and
// each SetDataBit that succeeded lighting or darkening its line's lamp, a GDI
// disc repainted alone. Its CPU use under wine is the floor under
// device-panel.exe's on the same trace (wine_panel_cpu.py). With --look it
// also asks the file's size every 100 ms while the trace grows (within 2 s of
// its last growth), as the panel does, to tell that part of the panel's cost from the rest.
//
// Usage: win32_floor [--look] TRACE   (a Windows path)

#include "win32/WindowBase.h"

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr wchar_t ClassName[] = L"win32_floor";
constexpr int Lamps = 6;
constexpr int LampSize = 36;
constexpr DWORD LookMs = 100;
constexpr ULONGLONG ActiveMs = 2000;
constexpr DWORD Watched =
    FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_FILE_NAME;

struct Floor {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string pending;
    LONGLONG read = 0;
    ULONGLONG grown = 0; // when the last read found more
    // Each lamp's line (port * 8 + bit), taken in the order the lines first
    // show in the trace, and its state.
    int line[Lamps]{-1, -1, -1, -1, -1, -1};
    bool lit[Lamps]{};
};

Floor state;

RECT lampRect(int n) {
    const int x = 20 + n * 56;
    return {x, 20, x + LampSize, 20 + LampSize};
}

// The number after "key": in a line, or -1 when it is not there.
long number(std::string_view line, std::string_view key) {
    const auto at = line.find(key);
    return at == std::string_view::npos ? -1
                                        : std::strtol(line.data() + at + key.size(), nullptr, 10);
}

void feed(HWND window, std::string_view line) {
    if (line.find(R"("call":"SetDataBit")") == std::string_view::npos ||
        line.find(R"("result":0)") == std::string_view::npos) {
        return;
    }
    const long id = number(line, R"("port":)") * 8 + number(line, R"("bit":)");
    const bool on = line.find(R"("value":0)") == std::string_view::npos;
    for (int n = 0; n < Lamps; ++n) {
        if (state.line[n] == -1) {
            state.line[n] = static_cast<int>(id);
        }
        if (state.line[n] == id) {
            if (state.lit[n] != on) {
                state.lit[n] = on;
                const RECT rect = lampRect(n);
                InvalidateRect(window, &rect, FALSE);
            }
            return;
        }
    }
}

void readAppended(HWND window) {
    if (state.file == INVALID_HANDLE_VALUE) {
        return;
    }
    char buffer[16384];
    DWORD got = 0;
    while (ReadFile(state.file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
        state.grown = GetTickCount64();
        state.read += got;
        state.pending.append(buffer, got);
        std::size_t start = 0;
        for (auto end = state.pending.find('\n'); end != std::string::npos;
             end = state.pending.find('\n', start)) {
            feed(window, std::string_view(state.pending).substr(start, end - start));
            start = end + 1;
        }
        state.pending.erase(0, start);
    }
}

void paint(HWND window) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    for (int n = 0; n < Lamps; ++n) {
        const RECT rect = lampRect(n);
        SetDCBrushColor(dc, state.lit[n] ? RGB(40, 220, 60) : RGB(20, 60, 25));
        Ellipse(dc, rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    }
    EndPaint(window, &ps);
}

// The window, which paints the lamps and nothing else.
class FloorWindow final : public win32::WindowBase {
public:
    explicit FloorWindow(HINSTANCE instance) : WindowBase(Role::Main) {
        create(instance, {ClassName, 0, GetSysColorBrush(COLOR_BTNFACE)}, L"Simulated device",
               WS_OVERLAPPEDWINDOW, 0, {380, 120});
    }
    ~FloorWindow() override { destroy(); }

private:
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) {
            return defaultProcedure(message, wParam, lParam);
        }
        paint(window());
        return 0;
    }
};

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const bool look = argc == 3 && std::wstring_view(argv[1]) == L"--look";
    if (argc != (look ? 3 : 2)) {
        return 2;
    }
    const std::wstring trace = argv[argc - 1];
    LocalFree(argv);
    const auto slash = trace.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : trace.substr(0, slash);

    const FloorWindow floor(instance);
    const HWND window = floor.window();
    ShowWindow(window, show);

    const HANDLE change = FindFirstChangeNotificationW(folder.c_str(), FALSE, Watched);
    if (change == INVALID_HANDLE_VALUE) {
        return 1;
    }
    // The trace is opened once it is there, then read from where it was left
    // at each change of the folder (or of its size, with --look).
    bool due = true;
    for (;;) {
        if (due) {
            if (state.file == INVALID_HANDLE_VALUE) {
                state.file = CreateFileW(trace.c_str(), GENERIC_READ,
                                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            }
            readAppended(window);
        }
        due = false;
        const bool active = look && GetTickCount64() - state.grown < ActiveMs;
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &change, active ? LookMs : INFINITE,
                                                       QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            FindNextChangeNotification(change);
            due = true;
        } else if (woke == WAIT_TIMEOUT) {
            LARGE_INTEGER size;
            due = GetFileSizeEx(state.file, &size) && size.QuadPart != state.read;
        }
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                FindCloseChangeNotification(change);
                return static_cast<int>(message.wParam);
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}
