#pragma once

#include "sim/panel/DeviceModel.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QFrame;
class QLabel;
class QProgressBar;

namespace panel {

class LedIndicator;
class TraceFollower;

// The simulated device's face: every output line the trace has touched, by
// port, as an LED with its name and sink level; the device's state, the last
// call, the measured toggle period, the lines that were not calls and the calls
// that were not traced. It draws what its DeviceModel holds, and the model is
// fed by a TraceFollower. Every text that comes from the trace is shown as
// plain text: anyone can write the file.
//
// Children carry object names for those who look at the window from outside:
// "led-P.B", "name-P.B" and "sink-P.B" for line B of port P, "port-P",
// "deviceState", "lastCall", "togglePeriod", "badLines", "notTraced", "trace"
// and "progress" (shown while a long trace is caught up with).
class DevicePanel : public QWidget {
    Q_OBJECT

public:
    // The background of the device state, by DeviceState.
    static constexpr std::array<QColor, 4> StateColours{{
        {0x75, 0x75, 0x75}, // not opened
        {0xc6, 0x28, 0x28}, // no device
        {0x2e, 0x7d, 0x32}, // open
        {0x37, 0x47, 0x4f}, // closed
    }};

    explicit DevicePanel(const QString& tracePath, QWidget* parent = nullptr);

private:
    static constexpr int NoLevel = -1;
    struct LineView {
        QWidget* cell = nullptr;
        LedIndicator* led = nullptr;
        QLabel* sink = nullptr;
        int shownLevel = NoLevel - 1; // none shown yet
    };

    void addPort(int port, QWidget* parent);
    QWidget* addLine(int port, int bit, QWidget* parent);
    void read(const QList<QByteArrayView>& lines);
    void restart();
    void showLines(const DeviceModel::LineSet& changed);
    void showStatus();
    void showDeviceState();
    void showTrace();
    const QString& lastCallText();

    DeviceModel model_;
    TraceFollower* follower_ = nullptr;
    std::array<QFrame*, DeviceModel::Ports> ports_{};
    std::array<LineView, DeviceModel::LineCount> lines_{};
    QLabel* noLines_ = nullptr;
    QLabel* deviceState_ = nullptr;
    QLabel* lastCall_ = nullptr;
    QLabel* togglePeriod_ = nullptr;
    QLabel* badLines_ = nullptr;
    QLabel* notTraced_ = nullptr;
    QLabel* trace_ = nullptr;
    QProgressBar* progress_ = nullptr;
    // The texts of the last few calls, at no time: a blink's calls come back
    // every tick.
    struct DescribedCall {
        TraceCall call;
        QString text;
    };
    std::array<DescribedCall, 8> described_{};
    std::size_t nextDescribed_ = 0;
    int shownState_ = -1;
    int shownBadLines_ = -1;
    std::int64_t shownNotTraced_ = -1;
};

} // namespace panel
