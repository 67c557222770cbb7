// device-panel: the simulated device's LEDs, drawn from its trace file.

#include "sim/panel/DevicePanel.h"

#include <QApplication>
#include <QTextStream>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: device-panel TRACE-FILE\n";
        return 2;
    }
    panel::DevicePanel panel(args.at(1));
    panel.show();
    return QApplication::exec();
}
