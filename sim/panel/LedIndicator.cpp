#include "sim/panel/LedIndicator.h"

#include "sim/panel/LedAccessible.h"

#include <QAccessible>
#include <QPainter>
#include <QPixmap>
#include <QRadialGradient>

namespace panel {

namespace {

constexpr int Size = 36;         // with room for the glow
constexpr qreal LampRadius = 11; // the coloured disc
constexpr qreal BezelWidth = 2.5;
constexpr QColor BezelColour{0x46, 0x4a, 0x48};

} // namespace

LedIndicator::LedIndicator(QWidget* parent) : QWidget(parent) {
    // Screen readers see a lamp that is on or off, not a bare widget.
    static const bool accessible = (QAccessible::installFactory(LedAccessible::create), true);
    Q_UNUSED(accessible);
    setFixedSize(Size, Size);
    // It fills its whole rectangle, so that nothing under it is repainted.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize LedIndicator::sizeHint() const {
    return {Size, Size};
}

void LedIndicator::setLit(bool lit) {
    if (lit != lit_) {
        lit_ = lit;
        update();
        // What a screen reader listens to, sent only while one is there.
        if (QAccessible::isActive()) {
            QAccessible::State changed;
            changed.checked = true;
            QAccessibleStateChangeEvent event(this, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

// Both lamps are drawn once, on the background they stand on, and kept: a
// tick repaints six LEDs, and copying an opaque pixmap costs a fraction of
// blending one, let alone drawing gradients.
void LedIndicator::paintEvent(QPaintEvent*) {
    const QColor background = palette().color(backgroundRole());
    const qreal ratio = devicePixelRatioF();
    if (lamps_[0].isNull() || lampsBackground_ != background ||
        lamps_[0].devicePixelRatio() != ratio) {
        lampsBackground_ = background;
        for (const bool lit : {false, true}) {
            QPixmap& lamp = lamps_[lit ? 1 : 0];
            lamp = QPixmap(QSize(Size, Size) * ratio);
            lamp.setDevicePixelRatio(ratio);
            lamp.fill(background);
            QPainter painter(&lamp);
            drawLamp(painter, lit);
        }
    }
    QPainter(this).drawPixmap(0, 0, lamps_[lit_ ? 1 : 0]);
}

void LedIndicator::drawLamp(QPainter& painter, bool lit) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(Size / 2.0, Size / 2.0);
    const QColor colour = lit ? LitColour : DarkColour;

    if (lit) {
        QRadialGradient glow(centre, Size / 2.0);
        QColor halo = LitColour;
        halo.setAlpha(110);
        glow.setColorAt(LampRadius / (Size / 2.0), halo);
        halo.setAlpha(0);
        glow.setColorAt(1.0, halo);
        painter.setBrush(glow);
        painter.drawEllipse(centre, Size / 2.0, Size / 2.0);
    }

    painter.setBrush(BezelColour);
    painter.drawEllipse(centre, LampRadius + BezelWidth, LampRadius + BezelWidth);

    // Flat in the middle, darker towards the rim, so that the middle shows
    // exactly the lamp's colour.
    QRadialGradient lamp(centre, LampRadius);
    lamp.setColorAt(0.0, colour);
    lamp.setColorAt(0.45, colour);
    lamp.setColorAt(1.0, colour.darker(lit ? 135 : 120));
    painter.setBrush(lamp);
    painter.drawEllipse(centre, LampRadius, LampRadius);

    // A small reflection up and to the left, clear of the middle.
    painter.setBrush(QColor(255, 255, 255, lit ? 150 : 60));
    painter.drawEllipse(centre + QPointF(-4.5, -4.5), 2.6, 2.0);
}

} // namespace panel
