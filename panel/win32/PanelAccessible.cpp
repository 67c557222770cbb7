#include "panel/win32/PanelAccessible.h"

#include "panel/win32/PanelWindow.h"

#include <string>

namespace panel {

namespace {

constexpr long Self = -1;
constexpr long NoLine = -2;
constexpr auto LineCount = static_cast<LONG>(PanelWindow::Lines);

HRESULT text(BSTR* out, const std::wstring& text) {
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT number(VARIANT* out, LONG value) {
    out->vt = VT_I4;
    out->lVal = value;
    return S_OK;
}

} // namespace

PanelAccessible::PanelAccessible(const PanelWindow& panel) : panel_(&panel) {
    void* standard = nullptr;
    if (SUCCEEDED(CreateStdAccessibleObject(panel.window(), OBJID_CLIENT, __uuidof(IAccessible),
                                            &standard))) {
        standard_ = static_cast<IAccessible*>(standard);
    }
}

PanelAccessible::~PanelAccessible() {
    windowGone();
}

void PanelAccessible::windowGone() {
    panel_ = nullptr;
    if (standard_) {
        standard_->Release();
        standard_ = nullptr;
    }
}

long PanelAccessible::lineOf(const VARIANT& child) const {
    if (child.vt != VT_I4 || !panel_) {
        return NoLine;
    }
    if (child.lVal == CHILDID_SELF) {
        return standard_ ? Self : NoLine;
    }
    return child.lVal >= 1 && child.lVal <= LineCount ? child.lVal - 1 : NoLine;
}

HRESULT PanelAccessible::QueryInterface(REFIID id, void** object) {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
        *object = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG PanelAccessible::AddRef() {
    return static_cast<ULONG>(InterlockedIncrement(&references_));
}

ULONG PanelAccessible::Release() {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) {
        delete this;
    }
    return static_cast<ULONG>(left);
}

// No type library: readers use the IAccessible methods themselves.
HRESULT PanelAccessible::GetTypeInfoCount(UINT* count) {
    *count = 0;
    return S_OK;
}

HRESULT PanelAccessible::GetTypeInfo(UINT, LCID, ITypeInfo**) {
    return E_NOTIMPL;
}

HRESULT PanelAccessible::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    return E_NOTIMPL;
}

HRESULT PanelAccessible::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                UINT*) {
    return E_NOTIMPL;
}

HRESULT PanelAccessible::get_accParent(IDispatch** parent) {
    *parent = nullptr;
    return standard_ ? standard_->get_accParent(parent) : RPC_E_DISCONNECTED;
}

HRESULT PanelAccessible::get_accChildCount(LONG* count) {
    *count = panel_ ? LineCount : 0;
    return panel_ ? S_OK : RPC_E_DISCONNECTED;
}

// The lines are simple elements, asked of their parent by child id.
HRESULT PanelAccessible::get_accChild(VARIANT child, IDispatch** object) {
    *object = nullptr;
    return lineOf(child) >= 0 ? S_FALSE : E_INVALIDARG;
}

HRESULT PanelAccessible::get_accName(VARIANT child, BSTR* name) {
    *name = nullptr;
    const long line = lineOf(child);
    if (line == Self) {
        return standard_->get_accName(child, name);
    }
    return line >= 0 ? text(name, panel_->ledName(static_cast<std::size_t>(line))) : E_INVALIDARG;
}

HRESULT PanelAccessible::get_accValue(VARIANT child, BSTR* value) {
    *value = nullptr;
    const long line = lineOf(child);
    return line == Self ? standard_->get_accValue(child, value)
                        : (line >= 0 ? DISP_E_MEMBERNOTFOUND : E_INVALIDARG);
}

HRESULT PanelAccessible::get_accDescription(VARIANT child, BSTR* description) {
    *description = nullptr;
    const long line = lineOf(child);
    if (line == Self) {
        return standard_->get_accDescription(child, description);
    }
    return line >= 0 ? text(description, panel_->sinkText(static_cast<std::size_t>(line)))
                     : E_INVALIDARG;
}

HRESULT PanelAccessible::get_accRole(VARIANT child, VARIANT* role) {
    VariantInit(role);
    const long line = lineOf(child);
    if (line == Self) {
        return standard_->get_accRole(child, role);
    }
    return line >= 0 ? number(role, ROLE_SYSTEM_CHECKBUTTON) : E_INVALIDARG;
}

// Nothing a user does changes a lamp: read-only, never focusable.
HRESULT PanelAccessible::get_accState(VARIANT child, VARIANT* state) {
    VariantInit(state);
    const long line = lineOf(child);
    if (line == Self) {
        return standard_->get_accState(child, state);
    }
    if (line < 0) {
        return E_INVALIDARG;
    }
    const auto index = static_cast<std::size_t>(line);
    LONG flags = STATE_SYSTEM_READONLY;
    if (panel_->isLit(index)) {
        flags |= STATE_SYSTEM_CHECKED;
    }
    if (!panel_->isShown(index)) {
        flags |= STATE_SYSTEM_INVISIBLE;
    }
    return number(state, flags);
}

HRESULT PanelAccessible::get_accHelp(VARIANT child, BSTR* help) {
    *help = nullptr;
    return lineOf(child) == NoLine ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) {
    *file = nullptr;
    *topic = 0;
    return lineOf(child) == NoLine ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    *shortcut = nullptr;
    return lineOf(child) == NoLine ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::get_accFocus(VARIANT* focus) {
    VariantInit(focus);
    return standard_ ? standard_->get_accFocus(focus) : RPC_E_DISCONNECTED;
}

HRESULT PanelAccessible::get_accSelection(VARIANT* selection) {
    VariantInit(selection);
    return S_FALSE;
}

HRESULT PanelAccessible::get_accDefaultAction(VARIANT child, BSTR* action) {
    *action = nullptr;
    return lineOf(child) == NoLine ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::accSelect(LONG, VARIANT child) {
    return lineOf(child) == NoLine ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
}

HRESULT PanelAccessible::accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                     VARIANT child) {
    *left = *top = *width = *height = 0;
    const long line = lineOf(child);
    if (line == Self) {
        return standard_->accLocation(left, top, width, height, child);
    }
    if (line < 0) {
        return E_INVALIDARG;
    }
    const RECT lamp = panel_->lampOnScreen(static_cast<std::size_t>(line));
    *left = lamp.left;
    *top = lamp.top;
    *width = lamp.right - lamp.left;
    *height = lamp.bottom - lamp.top;
    return S_OK;
}

// Among the lines shown, in their order; beyond them as the system's object goes.
HRESULT PanelAccessible::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    VariantInit(end);
    const long line = lineOf(start);
    if (line == NoLine) {
        return E_INVALIDARG;
    }
    long from = 0;
    long step = 1;
    switch (direction) {
    case NAVDIR_FIRSTCHILD:
    case NAVDIR_LASTCHILD:
        if (line != Self) {
            return E_INVALIDARG;
        }
        from = direction == NAVDIR_FIRSTCHILD ? 0 : LineCount - 1;
        step = direction == NAVDIR_FIRSTCHILD ? 1 : -1;
        break;
    case NAVDIR_NEXT:
    case NAVDIR_PREVIOUS:
        if (line == Self) {
            return standard_->accNavigate(direction, start, end);
        }
        step = direction == NAVDIR_NEXT ? 1 : -1;
        from = line + step;
        break;
    default:
        return line == Self ? standard_->accNavigate(direction, start, end) : S_FALSE;
    }
    for (long at = from; at >= 0 && at < LineCount; at += step) {
        if (panel_->isShown(static_cast<std::size_t>(at))) {
            return number(end, at + 1);
        }
    }
    return S_FALSE;
}

HRESULT PanelAccessible::accHitTest(LONG left, LONG top, VARIANT* child) {
    VariantInit(child);
    if (!panel_) {
        return RPC_E_DISCONNECTED;
    }
    const POINT point{left, top};
    for (LONG line = 0; line < LineCount; ++line) {
        const RECT lamp = panel_->lampOnScreen(static_cast<std::size_t>(line));
        if (PtInRect(&lamp, point)) {
            return number(child, line + 1);
        }
    }
    return standard_->accHitTest(left, top, child);
}

HRESULT PanelAccessible::accDoDefaultAction(VARIANT child) {
    return lineOf(child) == NoLine ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
}

HRESULT PanelAccessible::put_accName(VARIANT, BSTR) {
    return E_NOTIMPL;
}

HRESULT PanelAccessible::put_accValue(VARIANT, BSTR) {
    return E_NOTIMPL;
}

} // namespace panel
