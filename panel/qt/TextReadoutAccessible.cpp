/*
 * Gives a readout's current text as its accessible name, fetched from the widget at each query, so
 * no copy here can go stale.
 */
#include "panel/qt/TextReadoutAccessible.h"

#include "panel/qt/TextReadout.h"

#include <QString>

namespace panel {

TextReadoutAccessible::TextReadoutAccessible(TextReadout* readout)
    : QAccessibleWidget(readout, QAccessible::StaticText) {}

QString TextReadoutAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        return static_cast<const TextReadout*>(widget())->text();
    }
    return QAccessibleWidget::text(t);
}

QAccessibleInterface* TextReadoutAccessible::create(const QString& className, QObject* object) {
    if (className == QLatin1String("panel::TextReadout") && object && object->isWidgetType()) {
        return new TextReadoutAccessible(static_cast<TextReadout*>(object));
    }
    // Null tells Qt that this factory does not serve the class, so it tries others.
    return nullptr;
}

} // namespace panel
