// Reads the device panel's lamps from another process, as a screen reader
// does: the window "Simulated device", its client's accessible object
// (AccessibleObjectFromWindow), and each child's name, state, description and
// place. One line a lamp shown: NAME<TAB>lit|dark<TAB>DESCRIPTION<TAB>X,Y,W,H;
// one a static text: "text"<TAB>NAME<TAB>VALUE<TAB>DESCRIPTION.
// With "--events MS", also the state changes told meanwhile (a hook out of
// context), one line each: "event CHILD".

#include "win32/WideText.h"

#include <oleacc.h>
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// Needs no lock: an out-of-context hook calls told() on the thread that set it, while that thread
// asks for messages.
int eventsSeen = 0;
// Set before the hook is, since told() compares each event's window with it.
HWND panelWindow = nullptr;

// The hook covers the panel's whole process, so events of its other windows and of objects other
// than the client area are dropped here. child is numbered as in wmain()'s loop, with 0 for the
// client itself.
void CALLBACK told(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    if (window == panelWindow && object == OBJID_CLIENT) {
        std::printf("event %ld\n", static_cast<long>(child));
        ++eventsSeen;
    }
}

// As UTF-8; the string is freed.
std::string utf8(BSTR text) {
    if (!text) {
        return {};
    }
    std::string bytes = win32::narrow(text);
    SysFreeString(text);
    return bytes;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    panelWindow = FindWindowW(nullptr, L"Simulated device");
    if (!panelWindow) {
        std::fprintf(stderr, "panel_probe: no window \"Simulated device\"\n");
        return 3;
    }
    IAccessible* client = nullptr;
    const HRESULT got =
        AccessibleObjectFromWindow(panelWindow, static_cast<DWORD>(OBJID_CLIENT),
                                   __uuidof(IAccessible), reinterpret_cast<void**>(&client));
    if (FAILED(got) || !client) {
        std::fprintf(stderr, "panel_probe: AccessibleObjectFromWindow: 0x%08lx\n",
                     static_cast<unsigned long>(got));
        return 4;
    }
    LONG count = 0;
    client->get_accChildCount(&count);
    std::printf("children %ld\n", static_cast<long>(count));
    for (LONG id = 1; id <= count; ++id) {
        VARIANT child;
        VariantInit(&child);
        child.vt = VT_I4;
        child.lVal = id;
        VARIANT role;
        VARIANT state;
        VariantInit(&role);
        VariantInit(&state);
        BSTR name = nullptr;
        BSTR description = nullptr;
        LONG x = 0, y = 0, w = 0, h = 0;
        if (FAILED(client->get_accState(child, &state)) || state.vt != VT_I4 ||
            (state.lVal & STATE_SYSTEM_INVISIBLE) != 0) {
            continue;
        }
        client->get_accRole(child, &role);
        client->get_accName(child, &name);
        if (role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_STATICTEXT) {
            BSTR value = nullptr;
            client->get_accValue(child, &value);
            client->get_accDescription(child, &description);
            const std::string label = utf8(name);
            const std::string text = utf8(value);
            std::printf("text\t%s\t%s\t%s\n", label.c_str(), text.c_str(),
                        utf8(description).c_str());
            continue;
        }
        client->get_accDescription(child, &description);
        client->accLocation(&x, &y, &w, &h, child);
        const bool checkBox = role.vt == VT_I4 && role.lVal == ROLE_SYSTEM_CHECKBUTTON;
        const bool readOnly = (state.lVal & STATE_SYSTEM_READONLY) != 0;
        std::printf("%s\t%s\t%s\t%ld,%ld,%ld,%ld%s\n", utf8(name).c_str(),
                    (state.lVal & STATE_SYSTEM_CHECKED) != 0 ? "lit" : "dark",
                    utf8(description).c_str(), static_cast<long>(x), static_cast<long>(y),
                    static_cast<long>(w), static_cast<long>(h),
                    checkBox && readOnly ? "" : "\tnot a read-only check box");
    }
    client->Release();
    if (argc == 3 && std::wcscmp(argv[1], L"--events") == 0) {
        DWORD process = 0;
        GetWindowThreadProcessId(panelWindow, &process);
        const HWINEVENTHOOK hook =
            SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr, told,
                            process, 0, WINEVENT_OUTOFCONTEXT);
        const DWORD end = GetTickCount() + static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10));
        for (DWORD now; (now = GetTickCount()) < end;) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                DispatchMessageW(&message);
            }
        }
        UnhookWinEvent(hook);
        std::printf("events %d\n", eventsSeen);
    }
    std::fflush(stdout);
    CoUninitialize();
    return 0;
}
