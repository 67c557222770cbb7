/*
 * Paints an LED's lamp, dark and lit, into two pixmaps and hands out the one asked for. picture()
 * paints both afresh when there are none yet or when the background or pixel ratio differs from
 * the last call. draw() lays the layers from back to front: glow, bezel, lamp, reflection.
 */
#include "panel/qt/Lamp.h"

#include <QPainter>
#include <QRadialGradient>

namespace panel {

namespace {

constexpr qreal LampRadius = Layout::LampRadius;
constexpr qreal BezelWidth = Layout::BezelWidth;
constexpr QColor BezelColour = qColour(Presenter::BezelColour);

} // namespace

const QPixmap& Lamp::picture(bool lit, const QColor& background, qreal ratio) {
    // Both pictures are always made together, so the dark one's state stands for the pair.
    if (pictures_[0].isNull() || background_ != background ||
        pictures_[0].devicePixelRatio() != ratio) {
        background_ = background;
        for (const bool each : {false, true}) {
            QPixmap& picture = pictures_[each ? 1 : 0];
            picture = QPixmap(QSize(Size, Size) * ratio);
            // Set before painting, so that draw() works in logical units: at a ratio of 2 the
            // pixmap has twice Size pixels a side, yet still measures Size.
            picture.setDevicePixelRatio(ratio);
            picture.fill(background);
            QPainter painter(&picture);
            draw(painter, each);
        }
    }
    return pictures_[lit ? 1 : 0];
}

void Lamp::draw(QPainter& painter, bool lit) {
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
    // darker() divides the brightness: 135 leaves about 74 % of it at the rim, 120 about 83 %.
    lamp.setColorAt(1.0, colour.darker(lit ? 135 : 120));
    painter.setBrush(lamp);
    painter.drawEllipse(centre, LampRadius, LampRadius);

    // A small reflection up and to the left, clear of the middle.
    painter.setBrush(QColor(255, 255, 255, lit ? 150 : 60));
    painter.drawEllipse(centre + QPointF(-4.5, -4.5), 2.6, 2.0);
}

} // namespace panel
