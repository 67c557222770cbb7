#include "panel/qt/TextReadout.h"

#include "panel/qt/TextReadoutAccessible.h"

#include <QAccessible>
#include <QEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace panel {

namespace {

// Enough for a blink's texts and the jitter of its period; beyond it the
// texts are drawn afresh.
constexpr qsizetype TextsKept = 64;
// As a label aligns its text.
constexpr Qt::Alignment Alignment = Qt::AlignLeft | Qt::AlignVCenter;

} // namespace

TextReadout::TextReadout(QWidget* parent) : QWidget(parent) {
    static const bool accessible =
        (QAccessible::installFactory(TextReadoutAccessible::create), true);
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TextReadout::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    update();
    // A label's look-up of its accessible interface at every change costs
    // more than its drawing; it is told only while a screen reader listens.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void TextReadout::fitTo(std::initializer_list<QString> widest) {
    int width = 0;
    for (const QString& text : widest) {
        width = std::max(width, fontMetrics().horizontalAdvance(text));
    }
    setFixedSize(width, sizeHint().height());
}

QSize TextReadout::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
}

void TextReadout::paintEvent(QPaintEvent*) {
    auto drawn = drawn_.constFind(text_);
    if (drawn == drawn_.constEnd() || drawn->devicePixelRatio() != devicePixelRatioF()) {
        if (drawn_.size() >= TextsKept) {
            drawn_.clear();
        }
        drawn = drawn_.insert(text_, draw());
    }
    QPainter(this).drawPixmap(0, 0, *drawn);
}

// As QLabel draws plain text, on the background its parent would give it.
QPixmap TextReadout::draw() const {
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap(size() * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(palette().color(backgroundRole()));
    QPainter painter(&pixmap);
    painter.setFont(font());
    const auto align = static_cast<int>(QStyle::visualAlignment(layoutDirection(), Alignment));
    style()->drawItemText(&painter, contentsRect(), align, palette(), isEnabled(), text_,
                          foregroundRole());
    return pixmap;
}

// Whatever changes the look draws every text again.
void TextReadout::changeEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        drawn_.clear();
        update();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}

void TextReadout::resizeEvent(QResizeEvent* event) {
    drawn_.clear();
    QWidget::resizeEvent(event);
}

} // namespace panel
