#include "panel/win32/PanelWindow.h"

#include "panel/WideText.h"
#include "panel/win32/PanelAccessible.h"
#include "trace/TraceFormat.h"
#include "win32/Dpi.h"

#include <oleacc.h>

#include <algorithm>
#include <optional>
#include <system_error>

namespace panel {

namespace {

namespace dpi = win32::dpi;

constexpr wchar_t ClassName[] = L"DevicePanel";
constexpr DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
constexpr DWORD ExStyle = 0;
// The icon's resource number in device-panel.rc.
constexpr WORD IconId = 1;

// The rows drawn or told apart from the others, by index.
constexpr int DeviceRow = static_cast<int>(Row::Device);
constexpr int BadLinesRow = static_cast<int>(Row::BadLines);
constexpr int TraceRow = static_cast<int>(Row::Trace);

constexpr UINT TextFlags = DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;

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
    return widen(Presenter::lineName(static_cast<int>(index) / DeviceModel::BitsPerPort,
                                     static_cast<int>(index) % DeviceModel::BitsPerPort));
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

void frame(HDC dc, const RECT& rect, COLORREF colour) {
    SetDCBrushColor(dc, colour);
    FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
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
    : follower_(tracePath, *this), presenter_(model_, follower_),
      colours_(PanelColours::ofSystem()) {
    registerClass(instance, &PanelWindow::windowProc);
    if (!CreateWindowExW(ExStyle, ClassName, widen(Presenter::Title).c_str(), Style, CW_USEDEFAULT,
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
    return widen(Presenter::ledName(static_cast<int>(line) / DeviceModel::BitsPerPort,
                                    static_cast<int>(line) % DeviceModel::BitsPerPort));
}

RECT PanelWindow::lampOnScreen(std::size_t line) const {
    return lines_[line].touched ? onScreen(lampRect(line)) : RECT{};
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
        colours_ = PanelColours::ofSystem();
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
    m.marginX = scaled(Layout::MarginX);
    m.marginY = scaled(Layout::MarginY);
    m.lamp = scaled(Layout::LampSize);
    m.titleWidth = std::max(
        textWidth(dc, boldFont_.get(), widen(Presenter::portTitle(0))) + scaled(Layout::TitleSpace),
        textWidth(dc, boldFont_.get(), widen(Presenter::portTitle(DeviceModel::Ports - 1))));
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
    for (const std::string_view label : Presenter::RowLabels) {
        m.labelWidth = std::max(m.labelWidth, textWidth(dc, font_.get(), widen(label)));
    }
    m.progressWidth = textWidth(dc, font_.get(), widen(Presenter::WidestProgress)) +
                      scaled(Layout::ProgressPadding);
    int widest = textWidth(dc, font_.get(), widen(Presenter::WidestCall));
    for (const std::string_view state : Presenter::StateNames) {
        widest = std::max(widest, textWidth(dc, font_.get(), widen(state)) +
                                      2 * scaled(Layout::BadgePaddingX));
    }
    for (const std::string& period : Presenter::widestPeriods()) {
        widest = std::max(widest, textWidth(dc, font_.get(), widen(period)));
    }
    const int trace = textWidth(dc, font_.get(), widen(presenter_.text(Row::Trace)));
    m.valueWidth = std::max(widest, m.progressWidth + scaled(Layout::ProgressSpacing) +
                                        std::min(trace, scaled(Layout::PathWidth)));
    ReleaseDC(hwnd_, dc);
}

int PanelWindow::cardHeight() const {
    const int cell =
        metrics_.lamp + 2 * scaled(Layout::TextGap) + metrics_.nameHeight + metrics_.sinkHeight;
    return 2 + 2 * scaled(Layout::CardPaddingY) + std::max(cell, metrics_.nameHeight);
}

// The shown cards one under the other, the rule, the rows; the window fitted
// around them.
void PanelWindow::layOut() {
    const Metrics& m = metrics_;
    int width = 0;
    int y = m.marginY;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        int x = m.titleWidth;
        bool any = false;
        for (int bit = 0; bit < DeviceModel::BitsPerPort; ++bit) {
            Line& line = lines_[static_cast<std::size_t>(DeviceModel::indexOf(port, bit))];
            if (line.touched) {
                x += scaled(Layout::CellSpacing);
                line.cellX = x;
                x += m.cellWidth;
                any = true;
            }
        }
        cardTop_[static_cast<std::size_t>(port)] = any ? y : -1;
        if (any) {
            width = std::max(width, 2 + 2 * scaled(Layout::CardPaddingX) + x);
            y += cardHeight() + scaled(Layout::CardSpacing);
        }
    }
    if (y == m.marginY) {
        y += m.textHeight + scaled(Layout::CardSpacing); // the placeholder
    }
    rulesTop_ = y - scaled(Layout::CardSpacing) + scaled(Layout::SectionSpacing);
    width = std::max(width, m.labelWidth + scaled(Layout::LabelSpacing) + m.valueWidth);
    const RECT last = rowRect(Rows - 1);
    client_ = {2 * m.marginX + width, last.bottom + m.marginY};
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
    return {metrics_.marginX, top, client_.cx - metrics_.marginX, top + cardHeight()};
}

RECT PanelWindow::cellRect(std::size_t index) const {
    const Line& line = lines_[index];
    const int port = static_cast<int>(index) / DeviceModel::BitsPerPort;
    const RECT card = cardRect(port);
    if (!line.touched || card.bottom == 0) {
        return {};
    }
    const int left = card.left + 1 + scaled(Layout::CardPaddingX) + line.cellX;
    const int top = card.top + 1 + scaled(Layout::CardPaddingY);
    return {left, top, left + metrics_.cellWidth, card.bottom - 1 - scaled(Layout::CardPaddingY)};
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
    const int height = metrics_.textHeight + 2 * scaled(Layout::BadgePaddingY);
    const int top = rulesTop_ + 2 + scaled(Layout::SectionSpacing) +
                    row * (height + scaled(Layout::RowSpacing));
    const int left = metrics_.marginX + metrics_.labelWidth + scaled(Layout::LabelSpacing);
    return {left, top, std::max(left, static_cast<int>(client_.cx) - metrics_.marginX),
            top + height};
}

RECT PanelWindow::badgeRect(HDC dc) const {
    RECT badge = rowRect(DeviceRow);
    badge.right = badge.left + textWidth(dc, font_.get(), rows_[DeviceRow]) +
                  2 * scaled(Layout::BadgePaddingX);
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
        InvalidateRect(hwnd_, &changed, FALSE);
    }
}

// A screen reader is told of the new value, and of the new description of a
// row that has one.
void PanelWindow::setRow(int row, std::wstring text, RECT& changed) {
    std::wstring& shown = rows_[static_cast<std::size_t>(row)];
    if (text != shown) {
        shown = std::move(text);
        const RECT rect = rowRect(row);
        UnionRect(&changed, &changed, &rect);
        const auto child = static_cast<LONG>(Lines) + row + 1;
        NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, hwnd_, OBJID_CLIENT, child);
        if (row == BadLinesRow || row == TraceRow) {
            NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, hwnd_, OBJID_CLIENT, child);
        }
    }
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
    fill(dc, area, colours_.face);
    SetBkMode(dc, TRANSPARENT);
    bool anyCard = false;
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        const RECT card = cardRect(port);
        anyCard = anyCard || card.bottom != 0;
        if (card.bottom != 0 && isInvalid(card)) {
            paintCard(dc, port);
        }
    }
    RECT text{metrics_.marginX, metrics_.marginY, client_.cx - metrics_.marginX,
              metrics_.marginY + metrics_.textHeight};
    if (!anyCard && isInvalid(text)) {
        SelectObject(dc, font_.get());
        SetTextColor(dc, colours_.placeholder);
        DrawTextW(dc, widen(Presenter::NoLines).c_str(), -1, &text, TextFlags);
    }
    RECT rule{metrics_.marginX, rulesTop_, client_.cx - metrics_.marginX, rulesTop_ + 2};
    if (isInvalid(rule)) {
        DrawEdge(dc, &rule, EDGE_ETCHED, BF_TOP);
    }
    paintStatus(dc);
}

void PanelWindow::paintCard(HDC dc, int port) const {
    RECT card = cardRect(port);
    fill(dc, card, colours_.card);
    frame(dc, card, colours_.cardFrame);
    const int left = card.left + 1 + scaled(Layout::CardPaddingX);
    RECT title{left, card.top, left + metrics_.titleWidth, card.bottom};
    if (isInvalid(title)) {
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
        const RECT cell = cellRect(index);
        const RECT lamp = lampRect(index);
        if (isInvalid(lamp)) {
            BitBlt(dc, lamp.left, lamp.top, metrics_.lamp, metrics_.lamp, lamps_.dc(),
                   line.lit ? metrics_.lamp : 0, 0, SRCCOPY);
        }
        RECT nameRect{cell.left, lamp.bottom + scaled(Layout::TextGap), cell.right,
                      lamp.bottom + scaled(Layout::TextGap) + metrics_.nameHeight};
        if (isInvalid(nameRect)) {
            SetTextColor(dc, colours_.cardText);
            SelectObject(dc, boldFont_.get());
            const std::wstring lineText = lineName(index);
            DrawTextW(dc, lineText.c_str(), -1, &nameRect, TextFlags | DT_CENTER);
        }
        RECT sink = sinkRect(index);
        if (isInvalid(sink)) {
            SelectObject(dc, line.level < 0 ? noSinkFont_.get() : sinkFont_.get());
            SetTextColor(dc, line.level < 0 ? colours_.noSink : colours_.cardText);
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
    const COLORREF background = colours_.card;
    fill(dc, lamp, background);
    const double scale = static_cast<double>(dpi_) / USER_DEFAULT_SCREEN_DPI;
    const double x = lamp.left + (lamp.right - lamp.left) / 2.0;
    const double y = lamp.top + (lamp.bottom - lamp.top) / 2.0;
    constexpr double Radius = Layout::LampRadius;
    constexpr double Bezel = Layout::BezelWidth;
    if (lit) {
        disc(dc, x, y, (lamp.right - lamp.left) / 2.0 - 1, mix(colours_.lit, background, 60));
        disc(dc, x, y, (Radius + Bezel + 2) * scale, mix(colours_.lit, background, 110));
    }
    disc(dc, x, y, (Radius + Bezel) * scale, colours_.bezel);
    disc(dc, x, y, Radius * scale, lit ? colours_.lit : colours_.dark);
}

void PanelWindow::paintStatus(HDC dc) const {
    SelectObject(dc, font_.get());
    for (int row = 0; row < Rows; ++row) {
        const RECT value = rowRect(row);
        RECT label{metrics_.marginX, value.top, value.left, value.bottom};
        SetTextColor(dc, colours_.faceText);
        if (isInvalid(label)) {
            DrawTextW(dc, readoutName(row).c_str(), -1, &label, TextFlags);
        }
        if (!isInvalid(value)) {
            continue;
        }
        RECT text = value;
        if (row == DeviceRow) {
            const RECT badge = badgeRect(dc);
            SetDCBrushColor(dc, colours_.states[static_cast<std::size_t>(shownState_)]);
            SelectObject(dc, GetStockObject(DC_BRUSH));
            SelectObject(dc, GetStockObject(NULL_PEN));
            const int corner = 2 * scaled(Layout::BadgeRadius);
            RoundRect(dc, badge.left, badge.top, badge.right + 1, badge.bottom + 1, corner, corner);
            SetTextColor(dc, colours_.badgeText);
            RECT inside = badge;
            DrawTextW(dc, rows_[DeviceRow].c_str(), -1, &inside, TextFlags | DT_CENTER);
            continue;
        }
        if (row == TraceRow && !progress_.empty()) {
            paintProgress(dc);
            text.left = progressRect().right + scaled(Layout::ProgressSpacing);
        }
        rowTexts_.paint(dc, text, rows_[static_cast<std::size_t>(row)], font_.get(),
                        colours_.faceText, colours_.face,
                        TextFlags | (row == TraceRow ? DT_PATH_ELLIPSIS : DT_END_ELLIPSIS));
    }
}

// Its text in one colour where the bar is done and in another where it is
// not, each readable on what it stands on.
void PanelWindow::paintProgress(HDC dc) const {
    RECT bar = progressRect();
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
