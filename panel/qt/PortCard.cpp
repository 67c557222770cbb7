/*
 * Draws one port as a row of lamps with names and sink levels, and repaints as little as a change
 * allows. showLines() takes the changed bits from the model, and showLine() turns each into new
 * text, a new layout or a rectangle to repaint. Every position derives from the sizes measure()
 * takes from the fonts and from the columns placeCells() hands out, so both must have run before
 * anything is drawn. paintEvent() then either redraws the whole card or, if only the lamp row is
 * asked for, just the lamps. Changes are also told to a listening screen reader.
 */
#include "panel/qt/PortCard.h"

#include "panel/Presenter.h"
#include "panel/qt/PortCardAccessible.h"
#include "panel/qt/QtColour.h"
#include "trace/TraceFormat.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>

namespace panel {

namespace {

constexpr QMargins Margins{Layout::CardPaddingX, Layout::CardPaddingY, Layout::CardPaddingX,
                           Layout::CardPaddingY};
constexpr int Spacing = Layout::CellSpacing;
constexpr int TextGap = Layout::TextGap;
constexpr QColor NoSinkColour = qColour(Presenter::NoSinkColour);

QString sinkLabel(int level) {
    return QString::fromStdString(sinkText(level));
}

} // namespace

PortCard::PortCard(int port, QWidget* parent)
    : QFrame(parent), port_(port), title_(QString::fromStdString(Presenter::portTitle(port))) {
    // Screen readers see an LED for each line, not one picture.
    static const bool accessible = (QAccessible::installFactory(PortCardAccessible::create), true);
    // The static's initialiser runs once, so the factory is installed with the first card and not
    // again with later ones.
    Q_UNUSED(accessible);
    setObjectName(QStringLiteral("port-%1").arg(port));
    setFrameShape(QFrame::StyledPanel);
    setBackgroundRole(QPalette::Base);
    // It fills all of what it is asked to paint, and a tick asks for the
    // lamps alone: nothing under them is drawn again.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    for (int bit = 0; bit < Bits; ++bit) {
        Line& line = lines_[index(bit)];
        line.name = QString::fromStdString(Presenter::lineName(port, bit));
        line.ledName = QString::fromStdString(Presenter::ledName(port, bit));
        // showLine() renews this text only when the level is reported as changed, so it needs a
        // first value here.
        line.sink = sinkLabel(-1);
    }
    // Comes last, because it measures the title and the line names set above.
    measure();
}

void PortCard::showLines(const DeviceModel& model, std::bitset<Bits> changed) {
    for (int bit = 0; bit < Bits; ++bit) {
        if (changed.test(index(bit))) {
            showLine(bit, model.line(port_, bit));
        }
    }
    // One rectangle over every lamp a tick switches, not one each: a painter
    // clipped to several rectangles costs far more.
    if (!switchedLamps_.isNull()) {
        update(switchedLamps_);
    }
}

void PortCard::showLine(int bit, const DeviceModel::OutputLine& shown) {
    Line& line = lines_[index(bit)];
    const ShownLine::Change changed = line.show(shown);
    if (!changed.any()) {
        return;
    }
    // line.level is read after show(), which has to come first for the text to match the new
    // level.
    if (changed.sink) {
        line.sink = sinkLabel(line.level);
    }
    if (changed.shown) {
        // The lines after it move.
        placeCells();
        // sizeHint() counts the touched lines, so the layout must ask for it again. The full
        // repaint that follows covers lamp and sink too.
        updateGeometry();
        update();
    } else if (line.touched) {
        if (changed.lit) {
            // Gathered until the next paint event, so several calls of showLines() before it grow
            // one rectangle.
            switchedLamps_ |= lampRect(bit);
        }
        if (changed.sink) {
            // This rectangle lies below the lamps, so onlyLamps() turns false and paintEvent()
            // takes the path that draws text.
            update(sinkRect(bit));
        }
    }
    tellScreenReader(bit, changed);
}

bool PortCard::anyTouched() const {
    return std::any_of(lines_.begin(), lines_.end(), [](const Line& line) { return line.touched; });
}

QRect PortCard::lampRect(int bit) const {
    const QRect cell = cellRect(bit);
    return cell.isNull() ? QRect()
                         : QRect(cell.x() + (cell.width() - Lamp::Size) / 2, cell.y(), Lamp::Size,
                                 Lamp::Size);
}

// Must agree with placeCells(): each touched line adds one spacing and one cell width. With no
// line touched there is still room for the title.
QSize PortCard::sizeHint() const {
    const int lines = static_cast<int>(
        std::count_if(lines_.begin(), lines_.end(), [](const Line& line) { return line.touched; }));
    const int frame = 2 * frameWidth();
    return {frame + Margins.left() + titleWidth_ + lines * (Spacing + cellWidth_) + Margins.right(),
            frame + Margins.top() + std::max(cellHeight(), nameHeight_) + Margins.bottom()};
}

void PortCard::paintEvent(QPaintEvent* event) {
    switchedLamps_ = {};
    QPainter painter(this);
    const QColor background = palette().color(backgroundRole());
    if (onlyLamps(event->region())) {
        // Filling the bounding rectangle wipes no text, since onlyLamps() has found it to lie
        // within the lamp row.
        painter.fillRect(event->rect(), background);
    } else {
        painter.fillRect(rect(), background);
        drawFrame(&painter);
        const QRect content = contentsRect() - Margins;
        painter.setPen(palette().color(foregroundRole()));
        painter.setFont(boldFont_);
        painter.drawText(QRect(content.x(), content.y(), titleWidth_, content.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, title_);
        for (int bit = 0; bit < Bits; ++bit) {
            const Line& line = lines_[index(bit)];
            if (!line.touched) {
                continue;
            }
            const QRect cell = cellRect(bit);
            painter.setFont(boldFont_);
            // Set anew for each line, because a line without a sink level leaves the pen in
            // NoSinkColour.
            painter.setPen(palette().color(foregroundRole()));
            painter.drawText(
                QRect(cell.x(), cell.y() + Lamp::Size + TextGap, cell.width(), nameHeight_),
                Qt::AlignCenter, line.name);
            painter.setFont(line.level < 0 ? noSinkFont_ : sinkFont_);
            if (line.level < 0) {
                painter.setPen(NoSinkColour);
            }
            painter.drawText(sinkRect(bit), Qt::AlignCenter, line.sink);
        }
    }
    const qreal ratio = devicePixelRatioF();
    for (int bit = 0; bit < Bits; ++bit) {
        const QRect lamp = lampRect(bit);
        // An untouched line has a null lamp rectangle, which intersects nothing, so it is passed
        // over here.
        if (lamp.intersects(event->rect())) {
            painter.drawPixmap(lamp.topLeft(), lamp_.picture(isLit(bit), background, ratio));
        }
    }
}

void PortCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        measure();
        updateGeometry();
    }
    QFrame::changeEvent(event);
}

// The sizes that follow from the fonts: a line's column is as wide as its
// widest text may be, so that a new sink level moves nothing.
void PortCard::measure() {
    boldFont_ = font();
    boldFont_.setBold(true);
    sinkFont_ = font();
    sinkFont_.setPointSizeF(sinkFont_.pointSizeF() * Layout::SinkFontPercent / 100);
    noSinkFont_ = sinkFont_;
    noSinkFont_.setItalic(true);

    const QFontMetrics bold(boldFont_);
    const QFontMetrics sink(sinkFont_);
    // The width of port 0's title plus TitleSpace is the least taken, so that the first column
    // starts at the same place on cards of one font, unless a card's own title is wider.
    titleWidth_ = std::max(bold.horizontalAdvance(QString::fromStdString(Presenter::portTitle(0))) +
                               Layout::TitleSpace,
                           bold.horizontalAdvance(title_));
    // Measured in the italic font it is drawn in; the numbered levels below use the upright one.
    cellWidth_ = std::max(Lamp::Size, QFontMetrics(noSinkFont_).horizontalAdvance(sinkLabel(-1)));
    for (const Line& line : lines_) {
        cellWidth_ = std::max(cellWidth_, bold.horizontalAdvance(line.name));
    }
    for (int level = 0; level <= trace::MaxSinkLevel; ++level) {
        cellWidth_ = std::max(cellWidth_, sink.horizontalAdvance(sinkLabel(level)));
    }
    nameHeight_ = bold.height();
    sinkHeight_ = sink.height();
    // The columns build on titleWidth_ and cellWidth_, so they are placed once both are final.
    placeCells();
}

// Empty for an untouched line, whose cellX may hold no valid column; lampRect() passes the
// emptiness on.
QRect PortCard::cellRect(int bit) const {
    const Line& line = lines_[index(bit)];
    if (!line.touched) {
        return {};
    }
    const QRect content = contentsRect() - Margins;
    return {content.x() + line.cellX, content.y(), cellWidth_, cellHeight()};
}

int PortCard::cellHeight() const {
    return Lamp::Size + TextGap + nameHeight_ + TextGap + sinkHeight_;
}

// Each shown line's column from the left, after the port's name.
void PortCard::placeCells() {
    // Untouched lines take no room. Say the title is 60 wide, the spacing 10 and a cell 40: with
    // bits 0 and 4 touched, their columns start at 70 and 120.
    int x = titleWidth_;
    for (Line& line : lines_) {
        if (line.touched) {
            x += Spacing;
            line.cellX = x;
            x += cellWidth_;
        }
    }
}

QRect PortCard::sinkRect(int bit) const {
    const QRect cell = cellRect(bit);
    // QRect's bottom() is the last row inside, hence the 1: a cell at y 8 and 60 high has its
    // bottom at 67, and a sink text 14 high starts at 54. Ask only for touched lines, as the
    // result is not null for others.
    return {cell.x(), cell.bottom() + 1 - sinkHeight_, cell.width(), sinkHeight_};
}

// A tick asks for the row of lamps alone, where nothing but lamps stands on
// the background.
bool PortCard::onlyLamps(const QRegion& region) const {
    // Null rectangles add nothing to the union. With no line touched it stays null and contains
    // nothing, so the whole card is drawn.
    QRect lamps;
    for (int bit = 0; bit < Bits; ++bit) {
        lamps |= lampRect(bit);
    }
    return lamps.contains(region.boundingRect());
}

// Only while one listens: the events cost a look-up each.
void PortCard::tellScreenReader(int bit, ShownLine::Change changed) {
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleInterface* card = QAccessible::queryAccessibleInterface(this);
    // The card's children are asked for by bit, not by their place among the touched lines.
    QAccessibleInterface* led = card ? card->child(bit) : nullptr;
    if (!led) {
        return;
    }
    if (changed.shown || changed.lit) {
        // The event's state marks which flags changed, not their new values: checked is set here
        // when a lamp goes dark as well.
        QAccessible::State state;
        state.invisible = changed.shown;
        state.checked = changed.lit;
        QAccessibleStateChangeEvent event(led, state);
        QAccessible::updateAccessibility(&event);
    }
    if (changed.sink) {
        QAccessibleEvent event(led, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

} // namespace panel
