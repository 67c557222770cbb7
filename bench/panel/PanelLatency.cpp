// How long the device panel takes from a trace line's append to the drawing
// of the LED it switches: the file system's wake-up, the read, the parse and
// the paint. Runs on the platform Qt is given (offscreen, or an X server).

#include "panel/qt/DevicePanel.h"
#include "panel/qt/PortCard.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QPaintEvent>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int Samples = 200;
constexpr int GapMs = 50; // between samples, so that each starts from a still trace

class PaintWatch : public QObject {
public:
    PaintWatch(panel::PortCard* card, int bit) : card_(card), bit_(bit) {
        card->installEventFilter(this);
    }

    // Runs the event loop until the card paints the line's lamp lit (or dark).
    Clock::time_point waitForPaint(bool lit) {
        wanted_ = lit;
        loop_.exec();
        return paintedAt_;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == card_ && event->type() == QEvent::Paint &&
            static_cast<QPaintEvent*>(event)->rect().intersects(card_->lampRect(bit_)) &&
            card_->isLit(bit_) == wanted_ && loop_.isRunning()) {
            paintedAt_ = Clock::now();
            loop_.quit();
        }
        return false;
    }

private:
    panel::PortCard* card_;
    int bit_;
    QEventLoop loop_;
    bool wanted_ = false;
    Clock::time_point paintedAt_;
};

void append(const QString& path, const std::string& text) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) ||
        file.write(text.data(), static_cast<qint64>(text.size())) !=
            static_cast<qint64>(text.size())) {
        std::fprintf(stderr, "cannot append to %s\n", qPrintable(path));
        std::exit(1);
    }
}

std::string setDataBit(int value) {
    return R"({"t_ns":1,"call":"SetDataBit","ref":"0x1","ref_zero":false,"port":0,"bit":4,"value":)" +
           std::to_string(value) + R"(,"result":0})" + "\n";
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.jsonl");
    append(path, setDataBit(0));

    panel::DevicePanel devicePanel(QFile::encodeName(path).toStdString());
    devicePanel.show();
    pause(500);
    auto* card = devicePanel.findChild<panel::PortCard*>("port-0");
    if (!card || !card->isVisible() || !card->isTouched(4)) {
        std::fprintf(stderr, "the panel does not show line 0.4\n");
        return 1;
    }

    PaintWatch watch(card, 4);
    std::vector<double> ms;
    for (int i = 0; i < Samples; ++i) {
        const bool lit = i % 2 == 0;
        const auto written = Clock::now();
        append(path, setDataBit(lit ? -1 : 0));
        const auto painted = watch.waitForPaint(lit);
        ms.push_back(std::chrono::duration<double, std::milli>(painted - written).count());
        pause(GapMs);
    }
    std::sort(ms.begin(), ms.end());
    std::printf(
        "append to paint, %d samples: median %.2f ms, 99th percentile %.2f ms, max %.2f ms\n",
        Samples, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    return 0;
}
