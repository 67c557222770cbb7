#pragma once

#include <QAccessibleWidget>

class QObject;
class QString;

namespace panel {

class LedIndicator;

// What a screen reader sees of an LED: a read-only check box, checked while
// the LED is lit. Its name ("LED 0.4") and description (the sink level) are
// the LED's accessible name and description, set by whoever places it.
class LedAccessible : public QAccessibleWidget {
public:
    explicit LedAccessible(LedIndicator* led);

    QAccessible::State state() const override;

    // For QAccessible::installFactory: an LedAccessible for an LedIndicator.
    static QAccessibleInterface* create(const QString& className, QObject* object);
};

} // namespace panel
