/*
 * Catches exceptions at the point where Qt delivers events and turns the first into a report and
 * exit status 1. Events pass through notify() unchanged until report() sets failed_; from then on
 * those that isHeldBack() picks are dropped, also while the box runs its own event loop.
 */
#include "ui/qt/ErrorReportingApplication.h"

#include "ui/RunTimeError.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <exception>

namespace {

// Paint events are not listed, so held-back windows still redraw.
bool isInputOrTick(QEvent::Type type) {
    switch (type) {
    case QEvent::Timer:
    case QEvent::SockAct:
    case QEvent::MetaCall:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

} // namespace

ErrorReportingApplication::ErrorReportingApplication(int& argc, char** argv)
    : QApplication(argc, argv) {}

bool ErrorReportingApplication::notify(QObject* receiver, QEvent* event) {
    if (failed_ && isHeldBack(receiver, event)) {
        return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        report(QString::fromUtf8(error.what()));
    } catch (...) {
        report(QStringLiteral("unknown error"));
    }
    return true;
}

void ErrorReportingApplication::report(const QString& message) {
    if (failed_) {
        return;
    }
    // Set before box.exec(), whose nested loop comes back through notify(): a second exception
    // there leaves report() at once and opens no other box.
    failed_ = true;
    std::fputs(ui::runTimeErrorLine(message.toLocal8Bit().toStdString()).c_str(), stderr);
    std::fflush(stderr);
    if (!unattended_ && platformName() != QLatin1String("offscreen")) {
        QMessageBox box(QMessageBox::Critical, QStringLiteral("ledblinker"),
                        QStringLiteral("Run-time error:\n\n") + message, QMessageBox::Ok);
        box.setEscapeButton(QMessageBox::Ok);
        box.setDefaultButton(QMessageBox::Ok);
        box_ = &box;
        box.exec();
        box_ = nullptr;
    }
    // QCoreApplication::exit, not the C function: it asks the event loop to end, and control still
    // returns through notify().
    exit(1);
}

void ErrorReportingApplication::reportUnattended() {
    unattended_ = true;
}

bool ErrorReportingApplication::isHeldBack(QObject* receiver, const QEvent* event) const {
    if (!isInputOrTick(event->type())) {
        return false;
    }
    // The box has no parent, so its button's root is box_ and gets through; a notifier owned by a
    // window is held back with it.
    QObject* root = receiver;
    while (root->parent()) {
        root = root->parent();
    }
    return root->isWidgetType() && root != box_;
}
