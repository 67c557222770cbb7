#include "sim/panel/CachedTextLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

namespace panel {

namespace {

// Enough for a blink's texts and the jitter of its period; beyond it the
// texts are drawn afresh.
constexpr qsizetype TextsKept = 64;

} // namespace

CachedTextLabel::CachedTextLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CachedTextLabel::paintEvent(QPaintEvent*) {
    auto drawn = drawn_.constFind(text());
    if (drawn == drawn_.constEnd() || drawn->devicePixelRatio() != devicePixelRatioF()) {
        if (drawn_.size() >= TextsKept) {
            drawn_.clear();
        }
        drawn = drawn_.insert(text(), draw());
    }
    QPainter(this).drawPixmap(0, 0, *drawn);
}

// As QLabel draws plain text, on the background its parent would give it.
QPixmap CachedTextLabel::draw() const {
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(palette().color(backgroundRole()));
    QPainter painter(&pixmap);
    painter.setFont(font());
    const auto align = static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment()));
    style()->drawItemText(&painter, contentsRect(), align, palette(), isEnabled(), text(),
                          foregroundRole());
    return pixmap;
}

// Whatever changes the look draws every text again.
void CachedTextLabel::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        drawn_.clear();
        break;
    default:
        break;
    }
    QLabel::changeEvent(event);
}

void CachedTextLabel::resizeEvent(QResizeEvent* event) {
    drawn_.clear();
    QLabel::resizeEvent(event);
}

} // namespace panel
