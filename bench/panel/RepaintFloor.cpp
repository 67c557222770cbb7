// The least a Qt Widgets window can do at the LED program's pace: one 36x36
// square that changes colour every 200 ms, from a timer. Its CPU use is the
// floor under the device panel's figure on the same machine (panel_cpu.py
// --floor).

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class Square : public QWidget {
public:
    explicit Square(QWidget* parent) : QWidget(parent) {
        setGeometry(20, 20, 36, 36);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    void toggle() {
        on_ = !on_;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), on_ ? Qt::green : Qt::darkGreen);
    }

private:
    bool on_ = false;
};

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Simulated device");
    window.resize(200, 100);
    auto* square = new Square(&window);
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, square, &Square::toggle);
    timer.start(200);
    window.show();
    return QApplication::exec();
}
