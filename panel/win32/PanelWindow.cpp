#include "panel/win32/PanelWindow.h"

#include "panel/PeriodText.h"
#include "panel/win32/PanelAccessible.h"
#include "trace/TraceFormat.h"
#include "win32/Dpi.h"
#include "win32/WideText.h"

#include <oleacc.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <limits>
#include <system_error>

namespace panel {

using win32::widen;

namespace {

namespace dpi = win32::dpi;

constexpr wchar_t ClassName[] = L"DevicePanel";
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ExStyle = 0;
// The icon's resource number in device-panel.rc.
constexpr WORD IconId = 1;

// Sizes in pixels at 96 DPI.
constexpr int Margin = 16;
constexpr int CardPadding = 10; // inside a card's border
constexpr int CardSpacing = 8;
constexpr int CellSpacing = 14; // between the port's name and the lines, and between lines
constexpr int TextGap = 1;      // between a lamp, its line's name and its sink level
constexpr int RuleSpace = 10;
constexpr int LabelSpacing = 14;
constexpr int RowSpacing = 6;
constexpr int BadgePadding = 8; // left and right; 2 above and below
constexpr int ProgressSpacing = 8;
constexpr int LampSize = 36;
constexpr double LampRadius = 11; // the coloured disc, in a bezel
constexpr double BezelWidth = 2.5;
// The longest path shown whole; a longer one ends in "...".
constexpr int PathWidth = 560;
constexpr int ProgressSteps = 1000;

constexpr COLORREF LitColour = RGB(0x4c, 0xf0, 0x6c);
constexpr COLORREF DarkColour = RGB(0x2c, 0x3b, 0x30);
constexpr COLORREF BezelColour = RGB(0x46, 0x4a, 0x48);
constexpr COLORREF NoSinkColour = RGB(0xa0, 0x52, 0x2d);
constexpr COLORREF ProgressColour = RGB(0x2e, 0x7d, 0x32);
// The background of the device state, by DeviceState.
constexpr std::array<COLORREF, 4> StateColours{
    RGB(0x75, 0x75, 0x75), // not opened
    RGB(0xc6, 0x28, 0x28), // no device
    RGB(0x2e, 0x7d, 0x32), // open
    RGB(0x37, 0x47, 0x4f), // closed
};
constexpr std::array<const wchar_t*, 4> StateNames{
    L"not opened yet",
    L"no device attached",
    L"open",
    L"closed",
};
constexpr std::array<const wchar_t*, PanelWindow::Rows> RowLabels{
    L"Device", L"Last call", L"Toggle period", L"Bad lines", L"Calls not traced", L"Trace",
};
enum Row { DeviceRow, LastCallRow, PeriodRow, BadLinesRow, NotTracedRow, TraceRow };

// Wide enough for the longest texts of the rows that change with every call,
// so that a call moves nothing.
constexpr wchar_t WidestCall[] = L"SetDataBit 0.5 value -32768 \u2192 3 reference not open";
constexpr wchar_t WidestProgress[] = L"100 % of 999.99 MiB";
constexpr wchar_t NoLines[] = L"No output line touched yet.";
constexpr wchar_t NoValue[] = L"\u2014";
constexpr UINT TextFlags = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;

template <typename... Args> std::wstring format(const wchar_t* pattern, Args... args) {
    std::array<wchar_t, 64> text{};
    std::swprintf(text.data(), text.size(), pattern, args...);
    return text.data();
}

int textWidth(HDC dc, HFONT font, const std::wstring& text) {
    SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

int textHeight(HDC dc, HFONT font) {
    SelectObject(dc, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    return metrics.tmHeight;
}

std::wstring lineName(std::size_t index) {
    return format(L"%d.%d", static_cast<int>(index) / DeviceModel::BitsPerPort,
                  static_cast<int>(index) % DeviceModel::BitsPerPort);
}

// As Qt's QLocale::formattedDataSize gives it: two decimals in IEC units.
std::wstring dataSize(std::int64_t bytes) {
    if (bytes < 1024) {
        return format(L"%lld bytes", static_cast<long long>(bytes));
    }
    constexpr std::array<const wchar_t*, 4> Units{L"KiB", L"MiB", L"GiB", L"TiB"};
    auto size = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; size >= 1024 && unit + 1 < Units.size(); ++unit) {
        size /= 1024;
    }
    return format(L"%.2f %ls", size, Units[unit]);
}

// Each unit's widest, as rounding may give it.
int widestPeriod(HDC dc, HFONT font) {
    int widest = 0;
    for (const std::int64_t ns : {std::int64_t{-9'999'999'999}, std::int64_t{-999'999'999'999'999},
                                  std::numeric_limits<std::int64_t>::min()}) {
        widest = std::max(widest, textWidth(dc, font, widen(periodText(ns))));
    }
    return widest;
}

COLORREF mix(COLORREF over, COLORREF under, int alpha) {
    const auto channel = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
    return RGB(channel(GetRValue(over), GetRValue(under)),
               channel(GetGValue(over), GetGValue(under)),
               channel(GetBValue(over), GetBValue(under)));
}

void fill(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void disc(HDC dc, double x, double y, double radius, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    SelectObject(dc, GetStockObject(DC_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    const auto at = [](double v) { return static_cast<int>(v + 0.5); };
    Ellipse(dc, at(x - radius), at(y - radius), at(x + radius) + 1, at(y + radius) + 1);
}

void registerClass(HINSTANCE instance, WNDPROC windowProc) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IconId),
                                                      IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                                                      GetSystemMetrics(SM_CYICON), LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IconId),
                                                        IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                        GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = ClassName;
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "RegisterClassExW");
    }
}

} // namespace

PanelWindow::PanelWindow(HINSTANCE instance, std::string_view tracePath)
    : follower_(tracePath, *this), path_(widen(follower_.path())) {
    registerClass(instance, &PanelWindow::windowProc);
    if (!CreateWindowExW(ExStyle, ClassName, L"Simulated device", Style, CW_USEDEFAULT,
                         CW_USEDEFAULT, 100, 100, nullptr, nullptr, instance, this)) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateWindowExW");
    }
    for (std::size_t index = 0; index < Lines; ++index) {
        lines_[index].sink = widen(panel::sinkText(-1));
    }
    setDpi(dpi::ofWindow(hwnd_));
    showStatus();
}

PanelWindow::~PanelWindow() {
    if (hwnd_) {
        DestroyWindow(hwnd_);
    }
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

bool PanelWindow::keepFailure(bool (TraceFollower::*step)()) {
    if (failure_) {
        return false;
    }
    try {
        return (follower_.*step)();
    } catch (...) {
        failure_ = std::current_exception();
        return false;
    }
}

std::wstring PanelWindow::ledName(std::size_t line) const {
    return L"LED " + lineName(line);
}

RECT PanelWindow::lampOnScreen(std::size_t line) const {
    return lines_[line].touched ? onScreen(lampRect(line)) : RECT{};
}

const wchar_t* PanelWindow::readoutName(int row) {
    return RowLabels[static_cast<std::size_t>(row)];
}

// The trace's row with its progress, while a long one is read.
std::wstring PanelWindow::readoutText(int row) const {
    const std::wstring& text = rows_[static_cast<std::size_t>(row)];
    return row == TraceRow && !progress_.empty() ? progress_ + L" " + text : text;
}

RECT PanelWindow::readoutOnScreen(int row) const {
    return onScreen(rowRect(row));
}

RECT PanelWindow::onScreen(RECT rect) const {
    if (hwnd_) {
        MapWindowPoints(hwnd_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    }
    return rect;
}

// The object lives with the window from WM_NCCREATE to WM_NCDESTROY; no
// exception crosses into the system.
LRESULT CALLBACK PanelWindow::windowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* created = static_cast<PanelWindow*>(
            reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        created->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(created));
    }
    auto* panel = reinterpret_cast<PanelWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!panel) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (panel->accessible_) {
            panel->accessible_->windowGone();
            panel->accessible_->Release();
            panel->accessible_ = nullptr;
        }
        panel->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    if (panel->failure_) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        return panel->handleMessage(message, wParam, lParam);
    } catch (...) {
        panel->failure_ = std::current_exception();
        return 0;
    }
}

LRESULT PanelWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        // What is invalid, taken before BeginPaint validates it: off the
        // screen too, only that is filled and drawn, not the box round it.
        HRGN invalid = CreateRectRgn(0, 0, 0, 0);
        const bool known = invalid && GetUpdateRgn(hwnd_, invalid, FALSE) != ERROR;
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd_, &ps);
        RECT client{};
        GetClientRect(hwnd_, &client);
        if (HDC memory = buffer_.fit(dc, {client.right, client.bottom})) {
            SelectClipRgn(memory, known ? invalid : nullptr);
            takeInvalid(known ? invalid : nullptr, ps.rcPaint);
            paint(memory, ps.rcPaint);
            SelectClipRgn(memory, nullptr);
            BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                   ps.rcPaint.bottom - ps.rcPaint.top, memory, ps.rcPaint.left, ps.rcPaint.top,
                   SRCCOPY);
        }
        EndPaint(hwnd_, &ps);
        if (invalid) {
            DeleteObject(invalid);
        }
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
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    case WM_DPICHANGED: {
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        setDpi(HIWORD(wParam));
        return 0;
    }
    case WM_SETTINGCHANGE:
        setDpi(dpi_); // the message font may have changed
        return 0;
    case WM_SYSCOLORCHANGE:
        setDpi(dpi_); // the lamps and the rows' texts are drawn on its colours
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(hwnd_, message, wParam, lParam);
    }
}

void PanelWindow::onRestart() {
    model_.reset();
    showLines(DeviceModel::LineSet().set());
    showStatus();
}

void PanelWindow::onLines(std::span<const std::string_view> lines,
                          std::span<const trace::TraceLine> read) {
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
    sinkFont_.reset(dpi::messageFont(dpi_, FW_NORMAL, false, 85));
    noSinkFont_.reset(dpi::messageFont(dpi_, FW_NORMAL, true, 85));
    measure();
    drawLamps();
    rowTexts_.clear();
    layOut();
}

int PanelWindow::scaled(int pixels) const {
    return MulDiv(pixels, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI);
}

// The sizes that follow from the fonts: a line's column is as wide as its
// widest text may be, so that a new sink level moves nothing.
void PanelWindow::measure() {
    HDC dc = GetDC(hwnd_);
    Metrics& m = metrics_;
    m.margin = scaled(Margin);
    m.lamp = scaled(LampSize);
    m.titleWidth = std::max(textWidth(dc, boldFont_.get(), L"Port 0") + scaled(12),
                            textWidth(dc, boldFont_.get(), L"Port 7"));
    m.cellWidth = std::max(m.lamp, textWidth(dc, noSinkFont_.get(), widen(panel::sinkText(-1))));
    for (std::size_t index = 0; index < Lines; ++index) {
        m.cellWidth = std::max(m.cellWidth, textWidth(dc, boldFont_.get(), lineName(index)));
    }
    for (int level = 0; level <= trace::MaxSinkLevel; ++level) {
        m.cellWidth =
            std::max(m.cellWidth, textWidth(dc, sinkFont_.get(), widen(panel::sinkText(level))));
    }
    m.nameHeight = textHeight(dc, boldFont_.get());
    m.sinkHeight = std::max(textHeight(dc, sinkFont_.get()), textHeight(dc, noSinkFont_.get()));
    m.textHeight = textHeight(dc, font_.get());
    m.labelWidth = 0;
    for (const wchar_t* label : RowLabels) {
        m.labelWidth = std::max(m.labelWidth, textWidth(dc, font_.get(), label));
    }
    m.progressWidth = textWidth(dc, font_.get(), WidestProgress) + scaled(24);
    int widestState = 0;
    for (const wchar_t* state : StateNames) {
        widestState = std::max(widestState, textWidth(dc, font_.get(), state));
    }
    m.valueWidth =
        std::max({textWidth(dc, font_.get(), WidestCall), widestState + 2 * scaled(BadgePadding),
                  widestPeriod(dc, font_.get()),
                  m.progressWidth + scaled(ProgressSpacing) +
                      std::min(textWidth(dc, font_.get(), traceText()), scaled(PathWidth))});
    ReleaseDC(hwnd_, dc);
}

int PanelWindow::cardHeight() const {
    const int cell =
        metrics_.lamp + 2 * scaled(TextGap) + metrics_.nameHeight + metrics_.sinkHeight;
    return 2 + 2 * scaled(CardPadding) + std::max(cell, metrics_.nameHeight);
}

// The shown cards one under the other, the rule, the rows; the window fitted
// around them.
void PanelWindow::layOut() {
    const Metrics& m = metrics_;
    int width = 0;
    int y = m.margin;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        int x = m.titleWidth;
        bool any = false;
        for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
            Line& line = lines_[static_cast<std::size_t>(DeviceModel::indexOf(port, bit))];
            if (line.touched) {
                x += scaled(CellSpacing);
                line.cellX = x;
                x += m.cellWidth;
                any = true;
            }
        }
        cardTop_[static_cast<std::size_t>(port)] = any ? y : -1;
        if (any) {
            width = std::max(width, 2 + 2 * scaled(CardPadding) + x);
            y += cardHeight() + scaled(CardSpacing);
        }
    }
    if (y == m.margin) {
        y += m.textHeight + scaled(CardSpacing); // "No output line touched yet."
    }
    rulesTop_ = y - scaled(CardSpacing) + scaled(RuleSpace);
    width = std::max(width, m.labelWidth + scaled(LabelSpacing) + m.valueWidth);
    const RECT last = rowRect(Rows - 1);
    client_ = {2 * m.margin + width, last.bottom + m.margin};
    fitWindow();
    InvalidateRect(hwnd_, nullptr, FALSE);
}

void PanelWindow::fitWindow() {
    RECT client{};
    GetClientRect(hwnd_, &client);
    if (client.right == client_.cx && client.bottom == client_.cy) {
        return;
    }
    const SIZE frame = dpi::frameSize(client_, Style, ExStyle, dpi_);
    SetWindowPos(hwnd_, nullptr, 0, 0, frame.cx, frame.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT PanelWindow::cardRect(int port) const {
    const int top = cardTop_[static_cast<std::size_t>(port)];
    if (top < 0) {
        return {};
    }
    return {metrics_.margin, top, client_.cx - metrics_.margin, top + cardHeight()};
}

RECT PanelWindow::cellRect(std::size_t index) const {
    const Line& line = lines_[index];
    const int port = static_cast<int>(index) / DeviceModel::BitsPerPort;
    const RECT card = cardRect(port);
    if (!line.touched || card.bottom == 0) {
        return {};
    }
    const int left = card.left + 1 + scaled(CardPadding) + line.cellX;
    const int top = card.top + 1 + scaled(CardPadding);
    return {left, top, left + metrics_.cellWidth, card.bottom - 1 - scaled(CardPadding)};
}

RECT PanelWindow::lampRect(std::size_t index) const {
    const RECT cell = cellRect(index);
    if (cell.right == 0) {
        return {};
    }
    const int left = cell.left + (metrics_.cellWidth - metrics_.lamp) / 2;
    return {left, cell.top, left + metrics_.lamp, cell.top + metrics_.lamp};
}

RECT PanelWindow::sinkRect(std::size_t index) const {
    const RECT cell = cellRect(index);
    return {cell.left, cell.bottom - metrics_.sinkHeight, cell.right, cell.bottom};
}

// The value of a status row, right of its label.
RECT PanelWindow::rowRect(int row) const {
    const int height = metrics_.textHeight + 2 * scaled(2);
    const int top = rulesTop_ + 2 + scaled(RuleSpace) + row * (height + scaled(RowSpacing));
    const int left = metrics_.margin + metrics_.labelWidth + scaled(LabelSpacing);
    return {left, top, std::max(left, static_cast<int>(client_.cx) - metrics_.margin),
            top + height};
}

RECT PanelWindow::badgeRect(HDC dc) const {
    RECT badge = rowRect(DeviceRow);
    badge.right =
        badge.left + textWidth(dc, font_.get(), rows_[DeviceRow]) + 2 * scaled(BadgePadding);
    return badge;
}

RECT PanelWindow::progressRect() const {
    const RECT row = rowRect(TraceRow);
    return {row.left, row.top, row.left + metrics_.progressWidth, row.bottom};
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
            const RECT lamp = lampRect(index);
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
            InvalidateRect(hwnd_, &strip, FALSE);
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
        const RECT sink = sinkRect(index);
        InvalidateRect(hwnd_, &sink, FALSE);
    }
    tellScreenReader(index, changed.shown || changed.lit, changed.sink);
    return inPlace && changed.lit;
}

void PanelWindow::tellScreenReader(std::size_t index, bool stateChanged, bool sinkChanged) {
    const auto child = static_cast<LONG>(index) + 1;
    if (stateChanged) {
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd_, OBJID_CLIENT, child);
    }
    if (sinkChanged) {
        NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hwnd_, OBJID_CLIENT, child);
    }
}

// The rows that changed are redrawn at once: a call changes two side by side.
void PanelWindow::showStatus() {
    RECT changed{};
    const int state = static_cast<int>(model_.state());
    if (state != shownState_) {
        shownState_ = state;
        rows_[DeviceRow].clear(); // the badge's colour changes with it
        setRow(DeviceRow, StateNames[static_cast<std::size_t>(state)], changed);
    }
    if (const auto& call = model_.lastCall()) {
        trace::TraceCall shown = *call;
        shown.tNs = 0;
        setRow(LastCallRow, widen(shown.describe()), changed);
    } else {
        setRow(LastCallRow, NoValue, changed);
    }
    setRow(PeriodRow,
           model_.togglePeriodNs() ? widen(periodText(*model_.togglePeriodNs())) : NoValue,
           changed);
    setRow(BadLinesRow,
           model_.badLines() == 0
               ? std::wstring(L"0")
               : format(L"%d, the last: ", model_.badLines()) + widen(model_.lastBadLine()),
           changed);
    setRow(NotTracedRow, format(L"%lld", static_cast<long long>(model_.notTraced())), changed);
    std::wstring progress;
    int done = 0;
    if (follower_.isCatchingUp()) {
        done = static_cast<int>(ProgressSteps * static_cast<double>(follower_.offset()) /
                                static_cast<double>(follower_.size()));
        progress = format(L"%d %% of ", done * 100 / ProgressSteps) + dataSize(follower_.size());
    }
    if (progress != progress_ || done != progressDone_) {
        progress_ = std::move(progress);
        progressDone_ = done;
        rows_[TraceRow].clear();
    }
    setRow(TraceRow, traceText(), changed);
    if (!IsRectEmpty(&changed)) {
        InvalidateRect(hwnd_, &changed, FALSE);
    }
}

void PanelWindow::setRow(int row, std::wstring text, RECT& changed) {
    std::wstring& shown = rows_[static_cast<std::size_t>(row)];
    if (text != shown) {
        shown = std::move(text);
        const RECT rect = rowRect(row);
        UnionRect(&changed, &changed, &rect);
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd_, OBJID_CLIENT,
                       static_cast<LONG>(Lines) + row + 1);
    }
}

// The path, and why it is not followed.
std::wstring PanelWindow::traceText() const {
    if (follower_.isFollowing()) {
        return path_;
    }
    if (follower_.obstacle() == TraceFollower::Obstacle::None) {
        return path_ + L" (waiting for the file)";
    }
    return path_ + L" (" + whyNotFollowing() + L")";
}

std::wstring PanelWindow::whyNotFollowing() const {
    switch (follower_.obstacle()) {
    case TraceFollower::Obstacle::None:
        break;
    case TraceFollower::Obstacle::IsADirectory:
        return L"is a directory";
    case TraceFollower::Obstacle::NotARegularFile:
        return L"not a regular file";
    case TraceFollower::Obstacle::Error: {
        const auto error = static_cast<DWORD>(follower_.error());
        if (error == ERROR_ACCESS_DENIED) {
            return L"permission denied";
        }
        wchar_t* buffer = nullptr;
        const DWORD size =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
        std::wstring text = size != 0 ? std::wstring(buffer, size) : format(L"error %lu", error);
        LocalFree(buffer);
        while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' ||
                                 text.back() == L'.' || text.back() == L' ')) {
            text.pop_back();
        }
        if (!text.empty()) {
            text[0] = static_cast<wchar_t>(std::towlower(text[0]));
        }
        return text;
    }
    }
    return {};
}

// The rectangles of the paint's region, so that what meets none of them is
// passed over at the cost of a comparison, not of a call to the system.
void PanelWindow::takeInvalid(HRGN region, const RECT& area) {
    invalid_.clear();
    const DWORD size = region ? GetRegionData(region, 0, nullptr) : 0;
    regionData_.resize(size);
    if (size != 0 &&
        GetRegionData(region, size, reinterpret_cast<RGNDATA*>(regionData_.data())) == size) {
        const auto* data = reinterpret_cast<const RGNDATA*>(regionData_.data());
        const auto* rects = reinterpret_cast<const RECT*>(data->Buffer);
        invalid_.assign(rects, rects + data->rdh.nCount);
    } else {
        invalid_.push_back(area);
    }
}

bool PanelWindow::isInvalid(const RECT& rect) const {
    return std::any_of(invalid_.begin(), invalid_.end(), [&rect](const RECT& invalid) {
        return rect.left < invalid.right && invalid.left < rect.right &&
               rect.top < invalid.bottom && invalid.top < rect.bottom;
    });
}

// Into the DC's clip, the region that is invalid: a tick's lamps and rows lie
// far apart, and the box round them is most of the window, its fills and
// texts the most costly to draw.
void PanelWindow::paint(HDC dc, const RECT& area) const {
    fill(dc, area, GetSysColor(COLOR_BTNFACE));
    SetBkMode(dc, TRANSPARENT);
    bool anyCard = false;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        const RECT card = cardRect(port);
        anyCard = anyCard || card.bottom != 0;
        if (card.bottom != 0 && isInvalid(card)) {
            paintCard(dc, port);
        }
    }
    RECT text{metrics_.margin, metrics_.margin, client_.cx - metrics_.margin,
              metrics_.margin + metrics_.textHeight};
    if (!anyCard && isInvalid(text)) {
        SelectObject(dc, font_.get());
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
        DrawTextW(dc, NoLines, -1, &text, TextFlags);
    }
    RECT rule{metrics_.margin, rulesTop_, client_.cx - metrics_.margin, rulesTop_ + 2};
    if (isInvalid(rule)) {
        DrawEdge(dc, &rule, EDGE_ETCHED, BF_TOP);
    }
    paintStatus(dc);
}

void PanelWindow::paintCard(HDC dc, int port) const {
    RECT card = cardRect(port);
    fill(dc, card, GetSysColor(COLOR_WINDOW));
    FrameRect(dc, &card, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT title{card.left + 1 + scaled(CardPadding), card.top,
               card.left + 1 + scaled(CardPadding) + metrics_.titleWidth, card.bottom};
    if (isInvalid(title)) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SelectObject(dc, boldFont_.get());
        const std::wstring name = format(L"Port %d", port);
        DrawTextW(dc, name.c_str(), -1, &title, TextFlags);
    }
    for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
        const auto index = static_cast<std::size_t>(DeviceModel::indexOf(port, bit));
        const Line& line = lines_[index];
        if (!line.touched) {
            continue;
        }
        const RECT cell = cellRect(index);
        const RECT lamp = lampRect(index);
        if (isInvalid(lamp)) {
            BitBlt(dc, lamp.left, lamp.top, metrics_.lamp, metrics_.lamp, lamps_.dc(),
                   line.lit ? metrics_.lamp : 0, 0, SRCCOPY);
        }
        RECT nameRect{cell.left, lamp.bottom + scaled(TextGap), cell.right,
                      lamp.bottom + scaled(TextGap) + metrics_.nameHeight};
        if (isInvalid(nameRect)) {
            SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
            SelectObject(dc, boldFont_.get());
            const std::wstring lineText = lineName(index);
            DrawTextW(dc, lineText.c_str(), -1, &nameRect, TextFlags | DT_CENTER);
        }
        RECT sink = sinkRect(index);
        if (isInvalid(sink)) {
            SelectObject(dc, line.level < 0 ? noSinkFont_.get() : sinkFont_.get());
            SetTextColor(dc, line.level < 0 ? NoSinkColour : GetSysColor(COLOR_WINDOWTEXT));
            DrawTextW(dc, line.sink.c_str(), -1, &sink, TextFlags | DT_CENTER);
        }
    }
}

// Both lamps, dark at the left and lit at the right, drawn once for every
// paint to copy: a lamp's four discs cost more to draw than the rest of a
// tick's paint.
void PanelWindow::drawLamps() {
    HDC screen = GetDC(hwnd_);
    HDC dc = lamps_.fit(screen, {2 * metrics_.lamp, metrics_.lamp});
    ReleaseDC(hwnd_, screen);
    if (!dc) {
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "CreateCompatibleBitmap");
    }
    drawLamp(dc, {0, 0, metrics_.lamp, metrics_.lamp}, false);
    drawLamp(dc, {metrics_.lamp, 0, 2 * metrics_.lamp, metrics_.lamp}, true);
}

// A bezel round a disc of the lamp's colour, and a glow round a lit one: the
// middle is exactly the lamp's colour.
void PanelWindow::drawLamp(HDC dc, const RECT& lamp, bool lit) const {
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    fill(dc, lamp, background);
    const double scale = static_cast<double>(dpi_) / USER_DEFAULT_SCREEN_DPI;
    const double x = lamp.left + (lamp.right - lamp.left) / 2.0;
    const double y = lamp.top + (lamp.bottom - lamp.top) / 2.0;
    if (lit) {
        disc(dc, x, y, (lamp.right - lamp.left) / 2.0 - 1, mix(LitColour, background, 60));
        disc(dc, x, y, (LampRadius + BezelWidth + 2) * scale, mix(LitColour, background, 110));
    }
    disc(dc, x, y, (LampRadius + BezelWidth) * scale, BezelColour);
    disc(dc, x, y, LampRadius * scale, lit ? LitColour : DarkColour);
}

void PanelWindow::paintStatus(HDC dc) const {
    SelectObject(dc, font_.get());
    for (int row = 0; row < Rows; ++row) {
        const RECT value = rowRect(row);
        RECT label{metrics_.margin, value.top, value.left, value.bottom};
        SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
        if (isInvalid(label)) {
            DrawTextW(dc, RowLabels[static_cast<std::size_t>(row)], -1, &label, TextFlags);
        }
        if (!isInvalid(value)) {
            continue;
        }
        RECT text = value;
        if (row == DeviceRow) {
            RECT badge = badgeRect(dc);
            fill(dc, badge, StateColours[static_cast<std::size_t>(shownState_)]);
            SetTextColor(dc, RGB(0xff, 0xff, 0xff));
            DrawTextW(dc, rows_[DeviceRow].c_str(), -1, &badge, TextFlags | DT_CENTER);
            continue;
        }
        if (row == TraceRow && !progress_.empty()) {
            RECT bar = progressRect();
            FrameRect(dc, &bar, GetSysColorBrush(COLOR_BTNSHADOW));
            RECT done = bar;
            InflateRect(&done, -1, -1);
            done.right = done.left + MulDiv(done.right - done.left, progressDone_, ProgressSteps);
            fill(dc, done, ProgressColour);
            DrawTextW(dc, progress_.c_str(), -1, &bar, TextFlags | DT_CENTER);
            text.left = bar.right + scaled(ProgressSpacing);
        }
        rowTexts_.paint(dc, text, rows_[static_cast<std::size_t>(row)], font_.get(),
                        GetSysColor(COLOR_BTNTEXT), GetSysColor(COLOR_BTNFACE),
                        TextFlags | (row == TraceRow ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS));
    }
}

} // namespace panel
