#pragma once

#include "panel/DeviceModel.h"
#include "panel/PeriodText.h"
#include "panel/Presenter.h"
#include "panel/qt/KeptTexts.h"
#include "trace/TraceLine.h"

#include <QElapsedTimer>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class QLabel;
class QProgressBar;

namespace panel {

class PortCard;
class TextReadout;
class QtTraceFollower;

// The simulated device's face: every output line the trace has touched, by
// port, as an LED with its name and sink level; the device's state, the last
// call, the measured toggle period, the lines that were not calls and the calls
// that were not traced. It draws what its DeviceModel holds, and the model is
// fed by a QtTraceFollower; what each row says comes from the Presenter. Every
// text that comes from the trace is shown as plain text: anyone can write the
// file.
//
// Children carry object names for those who look at the window from outside:
// "port-P" for the card of port P (a PortCard), "noLines" (shown while there
// is none), "deviceState", "lastCall", "togglePeriod", "badLines",
// "notTraced", "trace" and "progress" (shown while a long trace is caught up
// with).
class DevicePanel : public QWidget {
    Q_OBJECT

public:
    // The path as the system's bytes: shown with U+FFFD for those that are not text.
    explicit DevicePanel(std::string_view tracePath, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void addPort(int port, QWidget* parent);
    void read(std::span<const std::string_view> lines, std::span<const trace::TraceLine> read);
    void showRead(bool more);
    void restart();
    void showLines(const DeviceModel::LineSet& changed);
    void showStatus();
    void showDeviceState();
    void showTrace();
    const QString& lastCallText();
    const QString& togglePeriodText();
    void dimPlaceholder();

    DeviceModel model_;
    QtTraceFollower* follower_ = nullptr;
    Presenter presenter_;
    QString noValue_;
    std::array<PortCard*, DeviceModel::Ports> ports_{};
    QLabel* noLines_ = nullptr;
    QLabel* deviceState_ = nullptr;
    TextReadout* lastCall_ = nullptr;
    TextReadout* togglePeriod_ = nullptr;
    QLabel* badLines_ = nullptr;
    QLabel* notTraced_ = nullptr;
    QLabel* trace_ = nullptr;
    QProgressBar* progress_ = nullptr;
    KeptTexts<trace::TraceCall> callTexts_; // at no time
    KeptTexts<ShownPeriod> periodTexts_;
    bool readUnshown_ = false; // lines read since the last show
    QElapsedTimer shownAt_;    // while a long trace is caught up with
    int shownState_ = -1;
    int shownBadLines_ = -1;
    std::int64_t shownNotTraced_ = -1;
};

} // namespace panel
