/*
 * Answers a screen reader's IAccessible calls about the panel: the window itself through the
 * system's standard object, its lamps and readouts from what PanelWindow says at that moment.
 * childOf() first turns the caller's child id into an index, Self or NoChild, and the methods
 * branch on that. Readers may hold references after the window has gone; windowGone() then cuts
 * both pointers, calls about a child fail, and the object lives on until its last Release().
 */
#include "panel/win32/PanelAccessible.h"

#include "panel/win32/PanelWindow.h"

#include <string>

namespace panel {

namespace {

// Both are negative, so that they never clash with an index, which counts from 0. Once Self is
// dealt with, a test for below 0 finds NoChild.
constexpr long Self = -1;
constexpr long NoChild = -2;
constexpr auto LineCount = static_cast<LONG>(PanelWindow::Lines);
// Lines come first, then readout rows; the order fixes the child ids that readers hold.
constexpr LONG ChildCount = LineCount + PanelWindow::Rows;

std::size_t lineAt(long child) {
    return static_cast<std::size_t>(child);
}

// Only for an index from LineCount up: LineCount itself is row 0.
int rowAt(long child) {
    return static_cast<int>(child - LineCount);
}

// The string passes to the caller, who frees it, as COM has it for out parameters.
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

// Also run by the destructor; a second call finds null pointers and does nothing.
void PanelAccessible::windowGone() {
    panel_ = nullptr;
    if (standard_) {
        standard_->Release();
        standard_ = nullptr;
    }
}

// Child ids count from 1 and indices from 0: id 1 gives 0, id ChildCount gives ChildCount - 1, and
// 0 (CHILDID_SELF) gives Self. Any other id or variant type gives NoChild, and so does everything
// once the window has gone, so a caller with an index of 0 or more may use panel_ unchecked.
long PanelAccessible::childOf(const VARIANT& child) const {
    if (child.vt != VT_I4 || !panel_) {
        return NoChild;
    }
    if (child.lVal == CHILDID_SELF) {
        // Self is given only while there is a standard object, so the methods forward to it
        // without a check of their own.
        return standard_ ? Self : NoChild;
    }
    return child.lVal >= 1 && child.lVal <= ChildCount ? child.lVal - 1 : NoChild;
}

// Only a line can be hidden; a readout always counts as shown.
bool PanelAccessible::isShown(long child) const {
    return child >= LineCount || panel_->isShown(lineAt(child));
}

RECT PanelAccessible::onScreen(long child) const {
    return child < LineCount ? panel_->lampOnScreen(lineAt(child))
                             : panel_->readoutOnScreen(rowAt(child));
}

HRESULT PanelAccessible::QueryInterface(REFIID id, void** object) {
    if (id == __uuidof(IUnknown) || id == __uuidof(IDispatch) || id == __uuidof(IAccessible)) {
        *object = static_cast<IAccessible*>(this);
        // The pointer handed out carries a reference of its own, which the caller releases.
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
    // The count comes from the local copy, because the member is gone after the delete.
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
    *count = panel_ ? ChildCount : 0;
    return panel_ ? S_OK : RPC_E_DISCONNECTED;
}

// The lines are simple elements, asked of their parent by child id.
HRESULT PanelAccessible::get_accChild(VARIANT child, IDispatch** object) {
    *object = nullptr;
    return childOf(child) >= 0 ? S_FALSE : E_INVALIDARG;
}

HRESULT PanelAccessible::get_accName(VARIANT child, BSTR* name) {
    *name = nullptr;
    const long at = childOf(child);
    if (at == Self) {
        return standard_->get_accName(child, name);
    }
    if (at < 0) {
        return E_INVALIDARG;
    }
    return text(name,
                at < LineCount ? panel_->ledName(lineAt(at)) : PanelWindow::readoutName(rowAt(at)));
}

HRESULT PanelAccessible::get_accValue(VARIANT child, BSTR* value) {
    *value = nullptr;
    const long at = childOf(child);
    if (at == Self) {
        return standard_->get_accValue(child, value);
    }
    if (at < 0) {
        return E_INVALIDARG;
    }
    // A lamp has no value; its lit state is told by get_accState.
    return at < LineCount ? DISP_E_MEMBERNOTFOUND : text(value, panel_->readoutText(rowAt(at)));
}

HRESULT PanelAccessible::get_accDescription(VARIANT child, BSTR* description) {
    *description = nullptr;
    const long at = childOf(child);
    if (at == Self) {
        return standard_->get_accDescription(child, description);
    }
    if (at < 0) {
        return E_INVALIDARG;
    }
    if (at < LineCount) {
        return text(description, panel_->sinkText(lineAt(at)));
    }
    const std::wstring whole = panel_->readoutDescription(rowAt(at));
    // S_FALSE with a null string says that there is no description, which is not an error.
    return whole.empty() ? S_FALSE : text(description, whole);
}

HRESULT PanelAccessible::get_accRole(VARIANT child, VARIANT* role) {
    // The caller's variant may hold anything, so it is initialised, not cleared; it stays VT_EMPTY
    // when the call fails here.
    VariantInit(role);
    const long at = childOf(child);
    if (at == Self) {
        return standard_->get_accRole(child, role);
    }
    if (at < 0) {
        return E_INVALIDARG;
    }
    return number(role, at < LineCount ? ROLE_SYSTEM_CHECKBUTTON : ROLE_SYSTEM_STATICTEXT);
}

// Nothing a user does changes a lamp: read-only, never focusable.
HRESULT PanelAccessible::get_accState(VARIANT child, VARIANT* state) {
    VariantInit(state);
    const long at = childOf(child);
    if (at == Self) {
        return standard_->get_accState(child, state);
    }
    if (at < 0) {
        return E_INVALIDARG;
    }
    // The flags add up: a lit lamp on a hidden line is read-only, checked and invisible at once.
    LONG flags = STATE_SYSTEM_READONLY;
    if (at < LineCount && panel_->isLit(lineAt(at))) {
        flags |= STATE_SYSTEM_CHECKED;
    }
    if (!isShown(at)) {
        flags |= STATE_SYSTEM_INVISIBLE;
    }
    return number(state, flags);
}

HRESULT PanelAccessible::get_accHelp(VARIANT child, BSTR* help) {
    *help = nullptr;
    // A valid child without help gets S_FALSE; only a bad id is an error.
    return childOf(child) == NoChild ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::get_accHelpTopic(BSTR* file, VARIANT child, LONG* topic) {
    *file = nullptr;
    *topic = 0;
    return childOf(child) == NoChild ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) {
    *shortcut = nullptr;
    return childOf(child) == NoChild ? E_INVALIDARG : S_FALSE;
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
    return childOf(child) == NoChild ? E_INVALIDARG : S_FALSE;
}

HRESULT PanelAccessible::accSelect(LONG, VARIANT child) {
    return childOf(child) == NoChild ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
}

HRESULT PanelAccessible::accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                     VARIANT child) {
    *left = *top = *width = *height = 0;
    const long at = childOf(child);
    if (at == Self) {
        return standard_->accLocation(left, top, width, height, child);
    }
    if (at < 0) {
        return E_INVALIDARG;
    }
    // RECT holds edges but the caller wants sizes: left 10 and right 30 give a width of 20.
    const RECT place = onScreen(at);
    *left = place.left;
    *top = place.top;
    *width = place.right - place.left;
    *height = place.bottom - place.top;
    return S_OK;
}

// Among the children shown, in their order; beyond them as the system's object goes.
HRESULT PanelAccessible::accNavigate(LONG direction, VARIANT start, VARIANT* end) {
    VariantInit(end);
    const long at = childOf(start);
    if (at == NoChild) {
        return E_INVALIDARG;
    }
    long from = 0;
    long step = 1;
    switch (direction) {
    case NAVDIR_FIRSTCHILD:
    case NAVDIR_LASTCHILD:
        // Only the window has children, so first and last child make sense from Self alone.
        if (at != Self) {
            return E_INVALIDARG;
        }
        from = direction == NAVDIR_FIRSTCHILD ? 0 : ChildCount - 1;
        step = direction == NAVDIR_FIRSTCHILD ? 1 : -1;
        break;
    case NAVDIR_NEXT:
    case NAVDIR_PREVIOUS:
        if (at == Self) {
            return standard_->accNavigate(direction, start, end);
        }
        step = direction == NAVDIR_NEXT ? 1 : -1;
        // Starts beside the child, not on it. From the last child, NAVDIR_NEXT starts at
        // ChildCount, the loop does not run, and the answer is S_FALSE with an empty variant.
        from = at + step;
        break;
    default:
        // The spatial directions (up, down, left, right) are not worked out between children.
        return at == Self ? standard_->accNavigate(direction, start, end) : S_FALSE;
    }
    // Both ends are tested because the step may go either way; hidden lines are stepped over.
    for (long next = from; next >= 0 && next < ChildCount; next += step) {
        if (isShown(next)) {
            // Back from an index to a child id: index 0 is answered as 1.
            return number(end, next + 1);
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
    // The first shown child that holds the point wins, lamps before readouts. PtInRect leaves out
    // the right and bottom edges, so children that share an edge do not both claim it.
    for (LONG at = 0; at < ChildCount; ++at) {
        const RECT place = onScreen(at);
        if (isShown(at) && PtInRect(&place, point)) {
            return number(child, at + 1);
        }
    }
    return standard_->accHitTest(left, top, child);
}

HRESULT PanelAccessible::accDoDefaultAction(VARIANT child) {
    // Nothing here can be pressed, but a bad id is still told apart from a missing action.
    return childOf(child) == NoChild ? E_INVALIDARG : DISP_E_MEMBERNOTFOUND;
}

HRESULT PanelAccessible::put_accName(VARIANT, BSTR) {
    return E_NOTIMPL;
}

HRESULT PanelAccessible::put_accValue(VARIANT, BSTR) {
    return E_NOTIMPL;
}

} // namespace panel
