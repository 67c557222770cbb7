/*
 * Answers each query from the card at that moment and stores no state of its own beyond the bit.
 * The QPointer turns null when the card is destroyed, so each method that reads the card tests it
 * first.
 */
#include "panel/qt/LedAccessible.h"

#include "panel/qt/PortCard.h"

#include <QRect>
#include <QString>
#include <QWidget>

namespace panel {

LedAccessible::LedAccessible(PortCard* card, int bit) : card_(card), bit_(bit) {}

QWindow* LedAccessible::window() const {
    return card_ ? card_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* LedAccessible::parent() const {
    return card_ ? QAccessible::queryAccessibleInterface(card_.data()) : nullptr;
}

QString LedAccessible::text(QAccessible::Text t) const {
    if (!card_) {
        return {};
    }
    switch (t) {
    case QAccessible::Name:
        return card_->ledName(bit_);
    case QAccessible::Description:
        return card_->sinkText(bit_);
    default:
        return {};
    }
}

// On the screen, as assistive tools place things.
QRect LedAccessible::rect() const {
    if (!card_ || !card_->isVisible() || !card_->isTouched(bit_)) {
        return {};
    }
    // lampRect is in the card's coordinates, so only the corner is mapped; the size carries over.
    const QRect lamp = card_->lampRect(bit_);
    return {card_->mapToGlobal(lamp.topLeft()), lamp.size()};
}

QAccessible::State LedAccessible::state() const {
    QAccessible::State state;
    if (!card_) {
        state.invisible = true;
        return state;
    }
    // An untouched line keeps its place as a child, so child index and bit stay equal, and is
    // marked invisible instead.
    state.invisible = !card_->isVisible() || !card_->isTouched(bit_);
    state.checkable = true;
    state.checked = card_->isLit(bit_);
    // Nothing a user does changes it.
    state.readOnly = true;
    return state;
}

} // namespace panel
