#include "panel/win32/PanelPlacer.h"

#include "panel/PanelPlace.h"
#include "panel/win32/WindowFrame.h"

#include <utility>
#include <vector>

namespace panel {

namespace {

// A window that was first shown minimised may be moved by the window system
// once it is restored (a window manager under wine places it afresh): the
// panel keeps looking that long after a restore.
constexpr ULONGLONG SettleMs = 1000;

} // namespace

PanelPlacer::PanelPlacer(HWND panel, std::optional<CommandLine::Place> at,
                         std::optional<std::uint32_t> besideProcess, Show show)
    : panel_(panel), at_(at), show_(std::move(show)) {
    if (besideProcess) {
        form1_.emplace(*besideProcess);
    }
}

PanelPlacer::~PanelPlacer() {
    stopLooking();
}

void PanelPlacer::show() {
    if (!form1_) {
        showAt();
        return;
    }
    lookedSince_ = GetTickCount64();
    startLooking();
    look();
}

void CALLBACK PanelPlacer::onLook(HWND, UINT, UINT_PTR id, DWORD) {
    reinterpret_cast<PanelPlacer*>(id)->look();
}

// A minimised Form1 whose restored place lies off every screen has not told
// it (wine gives a window that started minimised no other): the panel starts
// minimised, and is placed beside Form1 once Form1 shows where it is.
void PanelPlacer::look() {
    const std::optional<ProgramWindow::Look> form1 = form1_->look();
    const std::vector<ScreenRect> areas = frame::workAreas();
    if (form1 && liesOnAScreen(areas, form1->frame) &&
        (!beside_ || !standsClear(areas, form1->frame, frame::restored(panel_)))) {
        placeBeside(areas, form1->frame);
        beside_ = true;
    }
    const bool waitedLong = GetTickCount64() - lookedSince_ >= Form1WaitMs;
    if (!shown_ && form1) {
        shown_ = true;
        show_(form1->minimised ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
    } else if (!shown_ && (!looking_ || waitedLong || form1_->hasEnded())) {
        showAt();
    }
    if (!looking_ || form1_->hasEnded() || (!beside_ && shown_ && !form1) ||
        (beside_ && GetTickCount64() >= settledBy_)) {
        stopLooking();
    }
}

void PanelPlacer::startLooking() {
    // The timer's id is this placer, which its procedure is handed.
    if (!looking_) {
        looking_ = SetTimer(panel_, reinterpret_cast<UINT_PTR>(this), Form1LookMs, onLook) != 0;
    }
}

void PanelPlacer::stopLooking() {
    if (looking_) {
        KillTimer(panel_, reinterpret_cast<UINT_PTR>(this));
        looking_ = false;
    }
}

void PanelPlacer::showAt() {
    shown_ = true;
    if (at_) {
        RECT window{};
        GetWindowRect(panel_, &window);
        const ScreenRect given{at_->x, at_->y, at_->x + window.right - window.left,
                               at_->y + window.bottom - window.top};
        const ScreenRect kept = keepOnAScreen(frame::workAreas(), given);
        SetWindowPos(panel_, nullptr, kept.left, kept.top, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    show_(SW_SHOWNOACTIVATE);
}

// Moved onto another monitor the panel may take its DPI and size: then it is
// placed again at that size.
void PanelPlacer::placeBeside(std::span<const ScreenRect> areas, const ScreenRect& form1) {
    placing_ = true;
    for (int tries = 0; tries < 3; ++tries) {
        const ScreenRect now = frame::restored(panel_);
        const ScreenRect place = panel::placeBeside(areas, form1, now.width(), now.height());
        if (place.left == now.left && place.top == now.top) {
            break;
        }
        frame::moveRestored(panel_, place.left, place.top);
    }
    placing_ = false;
}

void PanelPlacer::resized() {
    if (placing_ || !form1_ || !shown_) {
        return;
    }
    const bool minimised = IsIconic(panel_) != FALSE;
    if (minimised_ && !minimised) {
        settledBy_ = GetTickCount64() + SettleMs;
        startLooking();
    }
    minimised_ = minimised;
    if (beside_) {
        look();
    }
}

} // namespace panel
