#include "ui/qt/Form1.h"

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

void Form1::Command1_Click() {
    core_.Command1_Click();
}

// The one place a tick enters the window.
void Form1::Timer1_Timer() {
    core_.Timer1_Timer();
}

void Form1::closeEvent(QCloseEvent* event) {
    event->setAccepted(core_.Form_Unload());
}

void Form1::armTimer(int periodMs) {
    Timer1->setInterval(periodMs);
    Timer1->setEnabled(true);
}

void Form1::stopTimer() {
    Timer1->setEnabled(false);
}

void Form1::closeWindow() {
    close();
}

void Form1::callReturned() {
    Timer1->skipPassedPoints();
}
