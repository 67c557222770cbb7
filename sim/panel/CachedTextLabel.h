#pragma once

#include <QHash>
#include <QLabel>
#include <QPixmap>
#include <QString>

namespace panel {

// A label of one line of plain text whose text changes with every call but
// comes back to a few values (the last call, the toggle period). Each text is
// drawn once, on the label's background, and kept, so that a tick copies a
// pixmap and shapes and blends no glyphs; what is under the label is not
// drawn again either. It is a QLabel still: its text is read as a label's,
// by tests and screen readers.
class CachedTextLabel : public QLabel {
    Q_OBJECT

public:
    explicit CachedTextLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPixmap draw() const;

    QHash<QString, QPixmap> drawn_;
};

} // namespace panel
