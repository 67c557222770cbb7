#pragma once

#include "panel/DeviceModel.h"
#include "panel/ShownLine.h"
#include "panel/qt/Lamp.h"

#include <QFont>
#include <QFrame>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>
#include <bitset>

class QRegion;

namespace panel {

// A port of the device: its name, then each line the trace has touched, in
// bit order, as a lamp over the line's name and sink level. One widget draws
// them all, so that a tick that switches six lamps is one paint of six
// copies. A screen reader sees each line as an LED of its own
// (PortCardAccessible), lit or dark, described by its sink level.
class PortCard : public QFrame {
    Q_OBJECT

public:
    static constexpr int Bits = DeviceModel::BitsPerPort;

    explicit PortCard(int port, QWidget* parent = nullptr);

    int port() const { return port_; }
    // "Port 0".
    const QString& title() const { return title_; }
    // Shows the lines that changed, by bit, as the model holds them.
    void showLines(const DeviceModel& model, std::bitset<Bits> changed);
    bool anyTouched() const;

    bool isTouched(int bit) const { return lines_[index(bit)].touched; }
    bool isLit(int bit) const { return lines_[index(bit)].lit; }
    // "LED 0.4".
    const QString& ledName(int bit) const { return lines_[index(bit)].ledName; }
    // "sink 15", or "no sink" for a line the trace has given no level.
    const QString& sinkText(int bit) const { return lines_[index(bit)].sink; }
    // Where the line's lamp is drawn; empty while the line is not shown.
    QRect lampRect(int bit) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Line : ShownLine {
        QString name;    // "0.4"
        QString ledName; // "LED 0.4"
        QString sink;
        int cellX = 0; // from the left of the contents, while touched
    };
    static std::size_t index(int bit) { return static_cast<std::size_t>(bit); }

    void showLine(int bit, const DeviceModel::OutputLine& shown);
    void measure();
    // The column of a shown line: its lamp, then its name and sink level.
    QRect cellRect(int bit) const;
    int cellHeight() const;
    void placeCells();
    QRect sinkRect(int bit) const;
    bool onlyLamps(const QRegion& region) const;
    void tellScreenReader(int bit, ShownLine::Change changed);

    int port_;
    QString title_;
    std::array<Line, Bits> lines_{};
    QFont boldFont_;
    QFont sinkFont_;
    QFont noSinkFont_;
    int titleWidth_ = 0;
    int cellWidth_ = 0;
    int nameHeight_ = 0;
    int sinkHeight_ = 0;
    Lamp lamp_;
    QRect switchedLamps_; // to be painted
};

} // namespace panel
