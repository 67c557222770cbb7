/*
 * Presents a port card as a group whose child index is the line's bit number. child() makes an LED
 * interface on first request and registers it with QAccessible; leds_ keeps the ids, 0 meaning not
 * made yet. The other methods and the destructor work from those ids.
 */
#include "panel/qt/PortCardAccessible.h"

#include "panel/qt/LedAccessible.h"

#include <QRect>
#include <QString>

namespace panel {

PortCardAccessible::PortCardAccessible(PortCard* card)
    : QAccessibleWidget(card, QAccessible::Grouping) {}

PortCardAccessible::~PortCardAccessible() {
    // An LED has no QObject whose destruction would remove its interface from Qt's registry, so
    // the registered ones are deleted here.
    for (const QAccessible::Id id : leds_) {
        if (id != 0) {
            QAccessible::deleteAccessibleInterface(id);
        }
    }
}

QString PortCardAccessible::text(QAccessible::Text t) const {
    if (t == QAccessible::Name) {
        return card()->title();
    }
    return QAccessibleWidget::text(t);
}

int PortCardAccessible::childCount() const {
    return PortCard::Bits;
}

QAccessibleInterface* PortCardAccessible::child(int index) const {
    if (index < 0 || index >= PortCard::Bits) {
        return nullptr;
    }
    // A reference, so that the new id is stored in leds_ and the next call finds the same
    // interface.
    QAccessible::Id& id = leds_[static_cast<std::size_t>(index)];
    if (id == 0) {
        id = QAccessible::registerAccessibleInterface(new LedAccessible(card(), index));
    }
    return QAccessible::accessibleInterface(id);
}

int PortCardAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int index = 0; index < PortCard::Bits; ++index) {
        const QAccessible::Id id = leds_[static_cast<std::size_t>(index)];
        if (id != 0 && QAccessible::accessibleInterface(id) == child) {
            return index;
        }
    }
    return -1;
}

QAccessibleInterface* PortCardAccessible::childAt(int x, int y) const {
    for (int index = 0; index < PortCard::Bits; ++index) {
        QAccessibleInterface* led = child(index);
        // An untouched line has an empty rectangle, which contains no point.
        if (led->rect().contains(x, y)) {
            return led;
        }
    }
    return nullptr;
}

QAccessibleInterface* PortCardAccessible::create(const QString& className, QObject* object) {
    // The cast relies on this name, which has to match the meta-object's, namespace included.
    if (className == QLatin1String("panel::PortCard") && object && object->isWidgetType()) {
        return new PortCardAccessible(static_cast<PortCard*>(object));
    }
    return nullptr;
}

PortCard* PortCardAccessible::card() const {
    return static_cast<PortCard*>(widget());
}

} // namespace panel
