// The least a Qt Widgets window can do at the LED program's pace: six of the
// panel's own LED widgets, lit and dark in turn every 200 ms from a timer, and
// nothing else. Its CPU use is the floor under the device panel's figure on
// the same machine (panel_cpu.py --floor).

#include "sim/panel/LedIndicator.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Simulated device");
    window.resize(360, 80);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    // Apart, as the panel's are, so that each is its own repaint.
    for (int n = 0; n < 6; ++n) {
        auto* led = new panel::LedIndicator(&window);
        led->move(20 + n * 56, 20);
        QObject::connect(&timer, &QTimer::timeout, led, [led] { led->setLit(!led->isLit()); });
    }
    timer.start(200);
    window.show();
    return QApplication::exec();
}
