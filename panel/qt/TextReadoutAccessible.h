#pragma once

#include <QAccessibleWidget>

class QObject;
class QString;

namespace panel {

class TextReadout;

// What a screen reader sees of a TextReadout: a label whose name is its text.
class TextReadoutAccessible : public QAccessibleWidget {
public:
    explicit TextReadoutAccessible(TextReadout* readout);

    QString text(QAccessible::Text t) const override;

    // For QAccessible::installFactory: a TextReadoutAccessible for a TextReadout.
    static QAccessibleInterface* create(const QString& className, QObject* object);
};

} // namespace panel
