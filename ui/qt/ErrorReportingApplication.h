#pragma once

#include <QApplication>

class QMessageBox;

// The run-time error report. No event handler catches errors: whatever one
// throws arrives here, is written to standard error as
// "ledblinker: run-time error: <message>", shown in a modal message box, and
// ends the program with exit status 1. Unattended, as when a signal asked for
// the close, the line alone is written and the program ends at once.
class ErrorReportingApplication : public QApplication {
    Q_OBJECT

public:
    ErrorReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // From now on, nobody may be there to dismiss a box.
    void reportUnattended();

private:
    void report(const QString& message);
    // While the report is up, the program's own windows and timers get no
    // input or ticks, so nothing runs on after the error.
    bool isHeldBack(QObject* receiver, const QEvent* event) const;

    QMessageBox* box_ = nullptr;
    bool failed_ = false;
    bool unattended_ = false;
};
