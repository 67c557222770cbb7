// The least a Qt Widgets window can do at the LED program's pace: six LED
// widgets, each drawing the panel's own lamp, lit and dark in turn every
// 200 ms from a timer, and nothing else. Its CPU use is the floor under the
// device panel's figure on the same machine (panel_cpu.py --floor).

#include "panel/qt/Lamp.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class LedWidget : public QWidget {
public:
    explicit LedWidget(QWidget* parent) : QWidget(parent) {
        setFixedSize(panel::Lamp::Size, panel::Lamp::Size);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void toggle() {
        lit_ = !lit_;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).drawPixmap(
            0, 0, lamp_.picture(lit_, palette().color(backgroundRole()), devicePixelRatioF()));
    }

private:
    bool lit_ = false;
    panel::Lamp lamp_;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Simulated device");
    window.resize(360, 80);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // Apart, each its own repaint.
    for (int n = 0; n < 6; ++n) {
        auto* led = new LedWidget(&window);
        led->move(20 + n * 56, 20);
        QObject::connect(&timer, &QTimer::timeout, led, &LedWidget::toggle);
    }
    timer.start(200);
    window.show();
    return QApplication::exec();
}
