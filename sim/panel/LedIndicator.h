#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

#include <array>

class QPainter;

namespace panel {

// One LED: a lamp that is lit or dark.
class LedIndicator : public QWidget {
    Q_OBJECT

public:
    // The flat colour of the lamp's middle, lit and dark.
    static constexpr QColor LitColour{0x4c, 0xf0, 0x6c};
    static constexpr QColor DarkColour{0x2c, 0x3b, 0x30};

    explicit LedIndicator(QWidget* parent = nullptr);

    bool isLit() const { return lit_; }
    void setLit(bool lit);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void drawLamp(QPainter& painter, bool lit);

    bool lit_ = false;
    std::array<QPixmap, 2> lamps_; // dark and lit, on lampsBackground_
    QColor lampsBackground_;
};

} // namespace panel
