#pragma once

#include <QApplication>

class QMessageBox;

// The run-time error report. No event handler catches errors: whatever one
// throws arrives here, is written to standard error as
// "ledblinker: run-time error: <message>", shown in a modal message box, and
// ends the program with exit status 1.
class ErrorReportingApplication : public QApplication {
    Q_OBJECT

public:
    ErrorReportingApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void report(const QString& message);
    // While the report is up, the program's own windows and timers get no
    // input or ticks, so nothing runs on after the error.
    bool isHeldBack(QObject* receiver, const QEvent* event) const;

    QMessageBox* box_ = nullptr;
    bool failed_ = false;
};
