#pragma once

#include "panel/DeviceModel.h"
#include "panel/Presenter.h"
#include "panel/ShownLine.h"
#include "panel/TraceFollower.h"
#include "panel/win32/InvalidRects.h"
#include "panel/win32/LampImages.h"
#include "panel/win32/OffscreenBitmap.h"
#include "panel/win32/PanelColours.h"
#include "panel/win32/PanelLayout.h"
#include "panel/win32/TextImages.h"
#include "win32/GdiObject.h"
#include "win32/WindowBase.h"

#include <windows.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace panel {

class PanelAccessible;

// The simulated device's face on the system's own window API: every output
// line the trace has touched, by port, as a lamp with its name and sink
// level; the device's state, the last call, the measured toggle period, the
// lines that were not calls, the calls that were not traced and the trace's
// path, with why it is not followed or how far a long one is read, as the
// Presenter phrases them. All of it is drawn in WM_PAINT at the window's DPI,
// and a change asks for its own rectangle alone. The window is fitted to what
// it shows.
//
// A handler's exception is kept and goes no further; the message loop then
// ends with it (failure()).
class PanelWindow final : private win32::WindowBase, private TraceFollower::Reader {
public:
    static constexpr int Rows = static_cast<int>(RowCount); // from "Device" to "Trace"
    static constexpr std::size_t Lines = DeviceModel::LineCount;

    // The path as UTF-8. Throws std::system_error when the window cannot be made.
    PanelWindow(HINSTANCE instance, std::string_view tracePath);
    ~PanelWindow() override;
    PanelWindow(const PanelWindow&) = delete;
    PanelWindow& operator=(const PanelWindow&) = delete;

    // Null once the window is destroyed.
    using WindowBase::window;
    // Told each time the window's size or state changes: fitted anew to what
    // it shows, minimised, restored.
    void onResized(std::function<void()> resized) { resized_ = std::move(resized); }
    using WindowBase::failure;

    // For the message loop: what to wait for, and what to call when it has
    // signalled; look() for the first look, readOn() while any returned true,
    // lookAgain() once lookAgainIn() has passed.
    HANDLE watchHandle() const { return follower_.watchFd(); }
    std::chrono::milliseconds lookAgainIn() const { return follower_.lookAgainIn(); }
    bool wake();
    bool look();
    bool readOn();
    bool lookAgain();

    // For the screen readers, by line index (DeviceModel::indexOf).
    bool isShown(std::size_t line) const { return lines_[line].touched; }
    bool isLit(std::size_t line) const { return lines_[line].lit; }
    std::wstring ledName(std::size_t line) const;
    const std::wstring& sinkText(std::size_t line) const { return lines_[line].sink; }
    // On the screen; empty while it is not shown.
    RECT lampOnScreen(std::size_t line) const;
    // The status rows, from "Device" to "Trace": label, text, the whole of
    // what the text may cut (empty for most), place.
    static std::wstring readoutName(int row);
    std::wstring readoutText(int row) const;
    std::wstring readoutDescription(int row) const;
    RECT readoutOnScreen(int row) const;

private:
    using Font = win32::Font;

    struct Line : ShownLine {
        std::wstring sink;
    };

    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void windowGone() override;
    bool keepFailure(bool (TraceFollower::*step)());

    void onRestart() override;
    void onLines(std::span<const std::string_view> lines,
                 std::span<const trace::TraceLine> read) override;
    void onFollowingChanged(bool following) override;

    void setDpi(unsigned dpi);
    void layOut();
    void fitWindow(SIZE client);
    void showLines(const DeviceModel::LineSet& changed);
    bool showLine(std::size_t index, const DeviceModel::OutputLine& shown);
    void showStatus();
    // Adds its rectangle to changed when the text is another.
    void setRow(int row, std::wstring text, RECT& changed);
    void tellScreenReader(std::size_t index, bool shownChanged, bool sinkChanged);

    RECT onScreen(RECT rect) const;

    void paint(HDC dc, const RECT& area) const;
    void paintCard(HDC dc, int port) const;
    void paintStatus(HDC dc) const;
    void paintProgress(HDC dc) const;

    unsigned dpi_ = USER_DEFAULT_SCREEN_DPI;
    Font font_;
    Font boldFont_;
    Font sinkFont_;
    Font noSinkFont_;
    OffscreenBitmap buffer_; // what the window shows
    LampImages lamps_;
    mutable TextImages rowTexts_; // the rows' texts, as drawn
    PanelLayout layout_;
    InvalidRects invalid_; // while WM_PAINT runs
    DeviceModel model_;
    TraceFollower follower_;
    Presenter presenter_;
    PanelColours colours_;
    std::array<Line, Lines> lines_{};
    std::array<std::wstring, Rows> rows_;
    std::wstring progress_; // empty while the trace is not caught up with
    int progressDone_ = 0;  // of Presenter::ProgressSteps
    int shownState_ = -1;
    PanelAccessible* accessible_ = nullptr; // its own reference, while there is one
    std::function<void()> resized_;
};

} // namespace panel
