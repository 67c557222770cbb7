#pragma once

#include <QHash>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QWidget>

#include <initializer_list>

namespace panel {

// One line of plain text that changes with every call but comes back to a
// few values (the last call, the toggle period), drawn as a plain QLabel
// draws it. Each text is drawn once, on the readout's background, and kept,
// so that a tick copies a pixmap and shapes and blends no glyphs; what is
// under it is not drawn again either. A screen reader reads it as a label
// (TextReadoutAccessible), told of a new text only while one listens.
class TextReadout : public QWidget {
    Q_OBJECT

public:
    explicit TextReadout(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // A fixed size that holds the widest of these texts: a new text then
    // lays nothing out again.
    void fitTo(std::initializer_list<QString> widest);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap draw() const;

    QString text_;
    QHash<QString, QPixmap> drawn_;
};

} // namespace panel
