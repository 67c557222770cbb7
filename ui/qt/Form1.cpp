#include "ui/qt/Form1.h"

#include "blinker/LedChannels.h"
#include "ui/Form1Geometry.h"
#include "ui/qt/BlinkClock.h"

#include <QCloseEvent>
#include <QIcon>
#include <QImageReader>
#include <QPixmap>
#include <QPushButton>

namespace {

// Read by Qt's own PNG reader alone: a reader left to find the format itself
// loads every image format plugin (gif, ico, jpeg and libjpeg) to ask each.
QIcon readWindowIcon() {
    QImageReader reader(QStringLiteral(":/icons/ledblinker.png"), "png");
    reader.setAutoDetectImageFormat(false);
    return QIcon(QPixmap::fromImage(reader.read()));
}

} // namespace

// Qt lays out in device-independent pixels, 15 twips each, and scales them to
// the screen itself.
Form1::Form1(QWidget* parent)
    : QWidget(parent), Command1(new QPushButton(QStringLiteral("Click to start"), this)),
      Timer1(new BlinkClock(this)) {
    setWindowTitle(QStringLiteral("Form1"));
    setWindowIcon(readWindowIcon());
    resize(ui::twipsToPixels(ui::Form1ClientWidthTwips, ui::StandardDpi),
           ui::twipsToPixels(ui::Form1ClientHeightTwips, ui::StandardDpi));
    const ui::PixelRect button = ui::twipsToPixels(ui::Command1Twips, ui::StandardDpi);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(button.x, button.y, button.width, button.height);
    Command1->setFocus();
    Timer1->setObjectName(QStringLiteral("Timer1"));

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Timer1, &BlinkClock::Timer, this, &Form1::Timer1_Timer);
}

// The period is set before the timer is switched on, so the first tick comes
// one full period after the press. After the unload nothing reaches the
// blinker: a press or tick still queued when the window closed is dropped.
void Form1::Command1_Click() {
    if (unloaded_) {
        return;
    }
    blinker_.Start();
    Timer1->setInterval(blinker::BlinkPeriodMs);
    Timer1->setEnabled(true);
}

void Form1::Timer1_Timer() {
    if (unloaded_) {
        return;
    }
    blinker_.Tick();
}

// The window goes away with its timer: no tick follows the Stop. A window that
// is already unloaded is not unloaded again.
void Form1::closeEvent(QCloseEvent* event) {
    event->accept();
    if (unloaded_) {
        return;
    }
    unloaded_ = true;
    blinker_.Stop();
    Timer1->setEnabled(false);
}
