#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QObject;
class QRect;
class QString;
class QWindow;

namespace panel {

class PortCard;

// What a screen reader sees of one line of a port: a read-only check box
// named by its line ("LED 0.4"), checked while the LED is lit, described by
// its sink level. Its card draws it; this is its face to assistive tools.
class LedAccessible : public QAccessibleInterface {
public:
    LedAccessible(PortCard* card, int bit);

    bool isValid() const override { return !card_.isNull(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;

    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override;
    // Only the trace sets it.
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::CheckBox; }
    QAccessible::State state() const override;

private:
    QPointer<PortCard> card_;
    int bit_;
};

} // namespace panel
