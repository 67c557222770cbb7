#pragma once

#include "panel/qt/PortCard.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include <array>

class QObject;
class QString;

namespace panel {

// What a screen reader sees of a port: a group named by the port, of one LED
// for each of its lines (LedAccessible), shown or not. The LEDs' interfaces
// are made when first asked for, and go with the card's.
class PortCardAccessible : public QAccessibleWidget {
public:
    explicit PortCardAccessible(PortCard* card);
    ~PortCardAccessible() override;
    PortCardAccessible(const PortCardAccessible&) = delete;
    PortCardAccessible& operator=(const PortCardAccessible&) = delete;

    QString text(QAccessible::Text t) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    // For QAccessible::installFactory: a PortCardAccessible for a PortCard.
    static QAccessibleInterface* create(const QString& className, QObject* object);

private:
    PortCard* card() const;

    mutable std::array<QAccessible::Id, PortCard::Bits> leds_{};
};

} // namespace panel
