// The box as a library of the desktop would show it, beside the program's
// window and not modal to it, with the program's own event loop run until it
// is dismissed: Qt's, which this library shares with the program.

#include "tests/boxlib/BoxLibrary.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMessageBox>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace boxlib {

namespace {

void* realLibrary() {
    static void* const library = [] {
        Dl_info self{};
        dladdr(reinterpret_cast<void*>(&realLibrary), &self);
        std::string path = self.dli_fname ? self.dli_fname : "";
        path = path.substr(0, path.rfind('/') + 1) + "real/librakjov.so";
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "rakjov box stand-in: %s\n", dlerror());
            std::abort();
        }
        return handle;
    }();
    return library;
}

} // namespace

void* realEntry(const char* name) {
    void* entry = dlsym(realLibrary(), name);
    if (!entry) {
        std::fprintf(stderr, "rakjov box stand-in: no %s in the simulator\n", name);
        std::abort();
    }
    return entry;
}

// Placed away from Form1's window, which opens at the screen's top left.
void showBox() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("rakjov"),
                    QStringLiteral("The device's firmware is too old."), QMessageBox::Ok);
    box.setWindowModality(Qt::NonModal);
    box.move(330, 250);
    QEventLoop loop;
    QObject::connect(&box, &QMessageBox::finished, &loop, &QEventLoop::quit);
    box.show();
    loop.exec();
}

void askToQuit() {
    QCoreApplication::quit();
}

} // namespace boxlib
