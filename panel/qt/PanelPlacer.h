#pragma once

#include "panel/CommandLine.h"
#include "panel/PanelPlace.h"
#include "panel/qt/ProgramWindowX11.h"

#include <QElapsedTimer>
#include <QMargins>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class QWidget;

namespace panel {

// Shows the panel's window, placed by PanelPlace's rule: beside the window of
// the process it is told (Form1) once that shows, and again whenever the
// panel grows so that it would reach off the screen or over Form1; beside a
// minimised Form1's normal place, and then minimised itself. Else where it is
// told, or where the window system puts it. Form1 is found on X11 only; under
// Wayland the compositor places every window, and nothing is placed.
class PanelPlacer : public QObject {
    Q_OBJECT

public:
    // at: where the panel's frame goes, in Qt's pixels; besideProcess: the
    // process whose window it stands beside (at, if given, is where it goes
    // when that window does not show).
    PanelPlacer(QWidget& panel, std::optional<CommandLine::Place> at,
                std::optional<std::uint32_t> besideProcess);
    ~PanelPlacer() override;

    // At once, or once Form1 shows, its process ends or Form1WaitMs pass.
    void show();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void lookForForm1();
    void showBeside(const ProgramWindowX11::Look& form1);
    void showAt();
    void placeAgain();
    void place(const ScreenRect& frame);
    QMargins frameMargins() const;
    ScreenRect panelFrame() const;

    QWidget& panel_;
    std::optional<CommandLine::Place> at_;
    std::optional<std::uint32_t> besideProcess_;
    std::unique_ptr<ProgramWindowX11> form1_;
    QTimer* look_ = nullptr;
    QElapsedTimer waited_;
    QMargins margins_; // the panel's frame, until the window system tells it
    bool beside_ = false;
    bool frameKnown_ = false;
    bool placeAgainDue_ = false;
};

} // namespace panel
