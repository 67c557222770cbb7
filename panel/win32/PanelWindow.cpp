#include "panel/win32/PanelWindow.h"

#include "panel/win32/PanelAccessible.h"
#include "win32/Dpi.h"
#include "win32/WideText.h"

#include <oleacc.h>

#include <optional>

namespace panel {

using win32::widen;

namespace {

namespace dpi = win32::dpi;

// Without WS_THICKFRAME and a maximize box the user cannot resize the window, whose size
// fitWindow() takes from the content. CreateWindowExW and dpi::frameSize() must be given the same
// styles, or the client area would not come out as laid out.
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ExStyle = 0;
// The icon's resource number in device-panel.rc.
constexpr WORD IconId = 1;

// The rows drawn or told apart from the others, by index.
constexpr int DeviceRow = static_cast<int>(Row::Device);
constexpr int BadLinesRow = static_cast<int>(Row::BadLines);
constexpr int TraceRow = static_cast<int>(Row::Trace);

// DT_NOPREFIX keeps an ampersand in a path from being taken for an underline mark; DT_VCENTER has
// an effect only together with DT_SINGLELINE.
constexpr UINT TextFlags = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    // The stock DC brush takes its colour from the DC, so there is no brush to create or to
    // delete.
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void frame(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

} // namespace

PanelWindow::PanelWindow(HINSTANCE instance, std::string_view tracePath)
    : WindowBase(Role::Main), follower_(tracePath, *this), presenter_(model_, follower_),
      colours_(PanelColours::ofSystem()) {
    create(instance, {L"DevicePanel", IconId}, widen(Presenter::Title).c_str(), Style, ExStyle,
           {100, 100});
    for (std::size_t index = 0; index < Lines; ++index) {
        lines_[index].sink = widen(panel::sinkText(-1));
    }
    setDpi(dpi::ofWindow(window()));
    showStatus();
}

PanelWindow::~PanelWindow() {
    destroy();
}

bool PanelWindow::wake() {
    return keepFailure(&TraceFollower::wake);
}

bool PanelWindow::look() {
    return keepFailure(&TraceFollower::look);
}

bool PanelWindow::readOn() {
    return keepFailure(&TraceFollower::readOn);
}

bool PanelWindow::lookAgain() {
    return keepFailure(&TraceFollower::lookAgain);
}

bool PanelWindow::keepFailure(bool (TraceFollower::*step)()) {
    bool more = false;
    guarded([&] { more = (follower_.*step)(); });
    return more;
}

std::wstring PanelWindow::ledName(std::size_t line) const {
    return widen(Presenter::ledName(static_cast<int>(line) / DeviceModel::BitsPerPort,
                                    static_cast<int>(line) % DeviceModel::BitsPerPort));
}

RECT PanelWindow::lampOnScreen(std::size_t line) const {
    return lines_[line].touched ? onScreen(layout_.lampRect(line)) : RECT{};
}

std::wstring PanelWindow::readoutName(int row) {
    return widen(Presenter::RowLabels[static_cast<std::size_t>(row)]);
}

// The trace's row with its progress, while a long one is read.
std::wstring PanelWindow::readoutText(int row) const {
    const std::wstring& text = rows_[static_cast<std::size_t>(row)];
    return row == TraceRow && !progress_.empty() ? progress_ + L" " + text : text;
}

std::wstring PanelWindow::readoutDescription(int row) const {
    return widen(presenter_.description(static_cast<Row>(row)));
}

RECT PanelWindow::readoutOnScreen(int row) const {
    return onScreen(layout_.rowRect(row));
}

RECT PanelWindow::onScreen(RECT rect) const {
    if (window()) {
        MapWindowPoints(window(), nullptr, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

// A screen reader may keep its object after the window: it answers nothing
// from then on.
void PanelWindow::windowGone() {
    if (accessible_) {
        accessible_->windowGone();
        accessible_->Release();
        accessible_ = nullptr;
    }
}

LRESULT PanelWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // What is invalid, taken before BeginPaint validates it: off the
        // screen too, only that is filled and drawn, not the box round it.
        const win32::GdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
        HRGN invalid = region.get();
        const bool known = invalid && GetUpdateRgn(window(), invalid, FALSE) != ERROR;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window(), &ps);
        RECT client{};
        GetClientRect(window(), &client);
        if (HDC memory = buffer_.fit(dc, {client.right, client.bottom})) {
            SelectClipRgn(memory, known ? invalid : nullptr);
            invalid_.take(known ? invalid : nullptr, ps.rcPaint);
            paint(memory, ps.rcPaint);
            SelectClipRgn(memory, nullptr);
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
                   SRCCOPY);
        }
        EndPaint(window(), &ps);
        return 0;
    }
    case WM_ERASEBKGND:
        return 1; // WM_PAINT fills all of it
    case WM_GETOBJECT:
        if (static_cast<LONG>(lParam) == static_cast<LONG>(OBJID_CLIENT)) {
            if (!accessible_) {
                accessible_ = new PanelAccessible(*this);
            }
            return LresultFromObject(__uuidof(IAccessible), wParam, accessible_);
        }
        return defaultProcedure(message, wParam, lParam);
    case WM_DPICHANGED: {
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(window(), nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        setDpi(HIWORD(wParam));
        return 0;
    }
    case WM_SIZE:
        if (resized_) {
            resized_();
        }
        return 0;
    case WM_SETTINGCHANGE:
        setDpi(dpi_); // the message font may have changed
        return 0;
    case WM_SYSCOLORCHANGE:
        colours_ = PanelColours::ofSystem();
        setDpi(dpi_); // the lamps and the rows' texts are drawn on its colours
        return 0;
    default:
        return defaultProcedure(message, wParam, lParam);
    }
}

void PanelWindow::onRestart() {
    model_.reset();
    // After the reset any line may differ from what is shown, so all are compared; those that were
    // touched disappear, and that leads to a new layout.
    showLines(DeviceModel::LineSet().set());
    showStatus();
}

void PanelWindow::onLines(std::span<const std::string_view> lines,
                          std::span<const trace::TraceLine> read) {
    // The model takes in the whole batch before anything is shown, so a line that changes several
    // times in it is looked at once, in its last state.
    model_.feed(lines, read);
    showLines(model_.takeChangedLines());
    showStatus();
}

void PanelWindow::onFollowingChanged(bool) {
    showStatus();
}

void PanelWindow::setDpi(unsigned dpi) {
    dpi_ = dpi;
    font_.reset(dpi::messageFont(dpi_, FW_NORMAL, false, 100));
    boldFont_.reset(dpi::messageFont(dpi_, FW_BOLD, false, 100));
    sinkFont_.reset(dpi::messageFont(dpi_, FW_NORMAL, false, Layout::SinkFontPercent));
    noSinkFont_.reset(dpi::messageFont(dpi_, FW_NORMAL, true, Layout::SinkFontPercent));
    HDC dc = GetDC(window());
    layout_.measure(dc, dpi_, {font_.get(), boldFont_.get(), sinkFont_.get(), noSinkFont_.get()},
                    widen(presenter_.text(Row::Trace)));
    ReleaseDC(window(), dc);
    lamps_.draw(window(), layout_.lampSize(), dpi_, colours_);
    rowTexts_.clear();
    layOut();
}

// The window fitted round what it shows, all of it drawn again.
void PanelWindow::layOut() {
    PanelLayout::Shown shown;
    for (std::size_t index = 0; index < Lines; ++index) {
        shown.set(index, lines_[index].touched);
    }
    fitWindow(layout_.place(shown));
    InvalidateRect(window(), nullptr, FALSE);
}

// A minimised window is sized where it will be restored.
void PanelWindow::fitWindow(SIZE client) {
    const SIZE frame = dpi::frameSize(client, Style, ExStyle, dpi_);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    if (IsIconic(window()) && GetWindowPlacement(window(), &placement)) {
        RECT& restored = placement.rcNormalPosition;
        if (restored.right - restored.left == frame.cx &&
            restored.bottom - restored.top == frame.cy) {
            return;
        }
        restored.right = restored.left + frame.cx;
        restored.bottom = restored.top + frame.cy;
        placement.showCmd = SW_SHOWMINNOACTIVE;
        placement.flags = 0;
        SetWindowPlacement(window(), &placement);
        if (resized_) {
            resized_(); // no WM_SIZE tells it
        }
    } else {
        RECT now{};
        GetClientRect(window(), &now);
        if (now.right == client.cx && now.bottom == client.cy) {
            return;
        }
        SetWindowPos(window(), nullptr, 0, 0, frame.cx, frame.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

// Only the lines that changed are looked at: a tick touches six lines and the
// status, not the 64 lines of the device.
// A card's lamps that changed are redrawn at once, as one strip: each
// rectangle asked for is a round trip to the window system.
void PanelWindow::showLines(const DeviceModel::LineSet& changed) {
    bool moved = false;
    std::array<RECT, DeviceModel::Ports> lamps{};
    for (std::size_t index = 0; index < Lines; ++index) {
        if (!changed.test(index)) {
            continue;
        }
        const int port = static_cast<int>(index) / DeviceModel::BitsPerPort;
        const DeviceModel::OutputLine& shown =
            model_.line(port, static_cast<int>(index) % DeviceModel::BitsPerPort);
        moved = moved || shown.touched != lines_[index].touched;
        if (showLine(index, shown)) {
            const RECT lamp = layout_.lampRect(index);
            RECT& strip = lamps[static_cast<std::size_t>(port)];
            UnionRect(&strip, &strip, &lamp);
        }
    }
    if (moved) {
        layOut();
        return;
    }
    for (const RECT& strip : lamps) {
        if (!IsRectEmpty(&strip)) {
            InvalidateRect(window(), &strip, FALSE);
        }
    }
}

// Whether its lamp is to be redrawn.
bool PanelWindow::showLine(std::size_t index, const DeviceModel::OutputLine& shown) {
    Line& line = lines_[index];
    const ShownLine::Change changed = line.show(shown);
    if (!changed.any()) {
        return false;
    }
    if (changed.sink) {
        line.sink = widen(panel::sinkText(line.level));
    }
    const bool inPlace = !changed.shown && line.touched;
    if (inPlace && changed.sink) {
        const RECT sink = layout_.sinkRect(index);
        InvalidateRect(window(), &sink, FALSE);
    }
    tellScreenReader(index, changed.shown || changed.lit, changed.sink);
    return inPlace && changed.lit;
}

void PanelWindow::tellScreenReader(std::size_t index, bool stateChanged, bool sinkChanged) {
    const auto child = static_cast<LONG>(index) + 1;
    if (stateChanged) {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window(), OBJID_CLIENT, child);
    }
    if (sinkChanged) {
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window(), OBJID_CLIENT, child);
    }
}

// The rows that changed are redrawn at once: a call changes two side by side.
void PanelWindow::showStatus() {
    RECT changed{};
    const int state = static_cast<int>(model_.state());
    if (state != shownState_) {
        shownState_ = state;
        rows_[DeviceRow].clear(); // the badge's colour changes with it
    }
    const std::optional<Progress> progress = presenter_.progress();
    std::wstring progressText = progress ? widen(progress->text) : std::wstring();
    const int done = progress ? progress->done : 0;
    if (progressText != progress_ || done != progressDone_) {
        progress_ = std::move(progressText);
        progressDone_ = done;
        rows_[TraceRow].clear();
    }
    for (int row = 0; row < Rows; ++row) {
        setRow(row, widen(presenter_.text(static_cast<Row>(row))), changed);
    }
    if (!IsRectEmpty(&changed)) {
        InvalidateRect(window(), &changed, FALSE);
    }
}

// A screen reader is told of the new value, and of the new description of a
// row that has one.
void PanelWindow::setRow(int row, std::wstring text, RECT& changed) {
    std::wstring& shown = rows_[static_cast<std::size_t>(row)];
    if (text != shown) {
        shown = std::move(text);
        const RECT rect = layout_.rowRect(row);
        UnionRect(&changed, &changed, &rect);
        const auto child = static_cast<LONG>(Lines) + row + 1;
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window(), OBJID_CLIENT, child);
        if (row == BadLinesRow || row == TraceRow) {
            NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window(), OBJID_CLIENT, child);
        }
    }
}

// Into the DC's clip, the region that is invalid: a tick's lamps and rows lie
// far apart, and the box round them is most of the window, its fills and
// texts the most costly to draw.
void PanelWindow::paint(HDC dc, const RECT& area) const {
    fill(dc, area, colours_.face);
    SetBkMode(dc, TRANSPARENT);
    bool anyCard = false;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        const RECT card = layout_.cardRect(port);
        anyCard = anyCard || card.bottom != 0;
        if (card.bottom != 0 && invalid_.meet(card)) {
            paintCard(dc, port);
        }
    }
    RECT text = layout_.placeholderRect();
    if (!anyCard && invalid_.meet(text)) {
        SelectObject(dc, font_.get());
        SetTextColor(dc, colours_.placeholder);
        DrawTextW(dc, widen(Presenter::NoLines).c_str(), -1, &text, TextFlags);
    }
    RECT rule = layout_.ruleRect();
    if (invalid_.meet(rule)) {
        DrawEdge(dc, &rule, EDGE_ETCHED, BF_TOP);
    }
    paintStatus(dc);
}

void PanelWindow::paintCard(HDC dc, int port) const {
    const RECT card = layout_.cardRect(port);
    fill(dc, card, colours_.card);
    frame(dc, card, colours_.cardFrame);
    RECT title = layout_.titleRect(port);
    if (invalid_.meet(title)) {
        SetTextColor(dc, colours_.cardText);
        SelectObject(dc, boldFont_.get());
        DrawTextW(dc, widen(Presenter::portTitle(port)).c_str(), -1, &title, TextFlags);
    }
    for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
        const auto index = static_cast<std::size_t>(DeviceModel::indexOf(port, bit));
        const Line& line = lines_[index];
        if (!line.touched) {
            continue;
        }
        const RECT lamp = layout_.lampRect(index);
        if (invalid_.meet(lamp)) {
            lamps_.copy(dc, lamp, line.lit);
        }
        RECT name = layout_.nameRect(index);
        if (invalid_.meet(name)) {
            SetTextColor(dc, colours_.cardText);
            SelectObject(dc, boldFont_.get());
            DrawTextW(dc, widen(Presenter::lineName(port, bit)).c_str(), -1, &name,
                      TextFlags | DT_CENTER);
        }
        RECT sink = layout_.sinkRect(index);
        if (invalid_.meet(sink)) {
            SelectObject(dc, line.level < 0 ? noSinkFont_.get() : sinkFont_.get());
            SetTextColor(dc, line.level < 0 ? colours_.noSink : colours_.cardText);
            DrawTextW(dc, line.sink.c_str(), -1, &sink, TextFlags | DT_CENTER);
        }
    }
}

void PanelWindow::paintStatus(HDC dc) const {
    SelectObject(dc, font_.get());
    for (int row = 0; row < Rows; ++row) {
        const RECT value = layout_.rowRect(row);
        RECT label = layout_.labelRect(row);
        SetTextColor(dc, colours_.faceText);
        if (invalid_.meet(label)) {
            DrawTextW(dc, readoutName(row).c_str(), -1, &label, TextFlags);
        }
        if (!invalid_.meet(value)) {
            continue;
        }
        RECT text = value;
        if (row == DeviceRow) {
            const RECT badge = layout_.badgeRect(dc, rows_[DeviceRow]);
            SetDCBrushColor(dc, colours_.states[static_cast<std::size_t>(shownState_)]);
            SelectObject(dc, GetStockObject(DC_BRUSH));
            SelectObject(dc, GetStockObject(NULL_PEN));
            const int corner = 2 * layout_.scaled(Layout::BadgeRadius);
            RoundRect(dc, badge.left, badge.top, badge.right + 1, badge.bottom + 1, corner, corner);
            SetTextColor(dc, colours_.badgeText);
            RECT inside = badge;
            DrawTextW(dc, rows_[DeviceRow].c_str(), -1, &inside, TextFlags | DT_CENTER);
            continue;
        }
        if (row == TraceRow && !progress_.empty()) {
            paintProgress(dc);
            text.left = layout_.progressRect().right + layout_.scaled(Layout::ProgressSpacing);
        }
        rowTexts_.paint(dc, text, rows_[static_cast<std::size_t>(row)], font_.get(),
                        colours_.faceText, colours_.face,
                        TextFlags | (row == TraceRow ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS));
    }
}

// Its text in one colour where the bar is done and in another where it is
// not, each readable on what it stands on.
void PanelWindow::paintProgress(HDC dc) const {
    RECT bar = layout_.progressRect();
    frame(dc, bar, colours_.cardFrame);
    RECT done = bar;
    InflateRect(&done, -1, -1);
    done.right =
        done.left + MulDiv(done.right - done.left, progressDone_, Presenter::ProgressSteps);
    fill(dc, done, colours_.progress);
    for (const bool inDone : {true, false}) {
        const int saved = SaveDC(dc);
        if (inDone) {
            IntersectClipRect(dc, done.left, done.top, done.right, done.bottom);
        } else {
            ExcludeClipRect(dc, done.left, done.top, done.right, done.bottom);
        }
        SetTextColor(dc, inDone ? colours_.progressText : colours_.faceText);
        DrawTextW(dc, progress_.c_str(), -1, &bar, TextFlags | DT_CENTER);
        RestoreDC(dc, saved);
    }
}

} // namespace panel
