// The start-up benchmark's references, built in the same build as the program:
// a bare Qt window with Form1's caption and client size and nothing in it; and,
// given the argument "button", the same window with a push button of Command1's
// caption and place, which tells what the button's text costs in Qt from what
// the program itself adds.

#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include <cstring>

int main(int argc, char* argv[]) {
    const bool withButton = argc > 1 && std::strcmp(argv[1], "button") == 0;
    int qtArgc = 1;
    char* qtArgs[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgs);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Form1"));
    window.resize(312, 213);
    if (withButton) {
        auto* button = new QPushButton(QStringLiteral("Click to start"), &window);
        button->setGeometry(88, 48, 129, 33);
    }
    window.show();
    return app.exec();
}
