#include "panel/qt/DevicePanel.h"

#include "panel/qt/PortCard.h"
#include "panel/qt/QtColour.h"
#include "panel/qt/QtTraceFollower.h"
#include "panel/qt/TextReadout.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPalette>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>

namespace panel {

namespace {

// While a long trace is caught up with, what was read is shown this often,
// not after every slice: drawing the window costs more than reading a slice,
// and the progress still moves at a readable pace.
constexpr qint64 ShowCatchingUpEveryMs = 50;

QString qText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Plain text, whatever the trace puts in it: a label would take markup as rich
// text, and draw it at any size.
QLabel* valueLabel(const char* name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

TextReadout* readout(const char* name, const QString& text, QWidget* parent) {
    auto* readout = new TextReadout(parent);
    readout->setObjectName(name);
    readout->setText(text);
    return readout;
}

// The whole of a text the label may cut: in a tooltip, which is rich text
// whenever it looks like markup (this one never is), and as plain text for a
// screen reader, which would otherwise be given the tooltip's markup.
void describe(QLabel* label, const std::string& plain) {
    const QString text = QString::fromStdString(plain);
    label->setToolTip(
        text.isEmpty()
            ? QString()
            : QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped()));
    label->setAccessibleDescription(text);
}

} // namespace

DevicePanel::DevicePanel(std::string_view tracePath, QWidget* parent)
    : QWidget(parent), follower_(new QtTraceFollower(tracePath, this)),
      presenter_(model_, follower_->follower()), noValue_(qText(Presenter::NoValue)) {
    setWindowTitle(qText(Presenter::Title));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(Layout::MarginX, Layout::MarginY, Layout::MarginX, Layout::MarginY);
    layout->setSpacing(Layout::SectionSpacing);

    auto* linesArea = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(linesArea);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(Layout::CardSpacing);
    noLines_ = new QLabel(qText(Presenter::NoLines), linesArea);
    noLines_->setObjectName("noLines");
    dimPlaceholder();
    linesLayout->addWidget(noLines_);
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        addPort(port, linesArea);
        linesLayout->addWidget(ports_[static_cast<std::size_t>(port)]);
    }
    layout->addWidget(linesArea);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);

    auto* form = new QFormLayout;
    form->setHorizontalSpacing(Layout::LabelSpacing);
    form->setVerticalSpacing(Layout::RowSpacing);
    form->setLabelAlignment(Qt::AlignLeft);
    deviceState_ = valueLabel("deviceState", noValue_, this);
    deviceState_->setContentsMargins(Layout::BadgePaddingX, Layout::BadgePaddingY,
                                     Layout::BadgePaddingX, Layout::BadgePaddingY);
    deviceState_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lastCall_ = readout("lastCall", noValue_, this);
    lastCall_->fitTo({qText(Presenter::WidestCall)});
    togglePeriod_ = readout("togglePeriod", noValue_, this);
    const std::array<std::string, 3> widest = Presenter::widestPeriods();
    togglePeriod_->fitTo({qText(widest[0]), qText(widest[1]), qText(widest[2])});
    // A long bad line or path is cut at the window's edge; the tooltip holds
    // all of it.
    badLines_ = valueLabel("badLines", noValue_, this);
    badLines_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notTraced_ = valueLabel("notTraced", noValue_, this);
    trace_ = valueLabel("trace", noValue_, this);
    trace_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    describe(trace_, presenter_.description(Row::Trace));
    // Of the row's height, so that showing it moves nothing; its text as
    // readable on the part done as on the rest.
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setRange(0, Presenter::ProgressSteps);
    progress_->setFixedSize(
        progress_->fontMetrics().horizontalAdvance(qText(Presenter::WidestProgress)) +
            Layout::ProgressPadding,
        trace_->sizeHint().height());
    QPalette bar = progress_->palette();
    bar.setColor(QPalette::Highlight, qColour(Presenter::ProgressColour));
    bar.setColor(QPalette::HighlightedText, qColour(Presenter::ProgressText));
    progress_->setPalette(bar);
    progress_->hide();
    auto* traceRow = new QHBoxLayout;
    traceRow->setSpacing(Layout::ProgressSpacing);
    traceRow->addWidget(progress_);
    traceRow->addWidget(trace_);
    const std::array<QWidget*, RowCount> values{deviceState_, lastCall_,  togglePeriod_,
                                                badLines_,    notTraced_, nullptr};
    for (std::size_t row = 0; row < RowCount; ++row) {
        if (values[row]) {
            form->addRow(qText(Presenter::RowLabels[row]), values[row]);
        } else {
            form->addRow(qText(Presenter::RowLabels[row]), traceRow);
        }
    }
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(form);
    layout->addStretch();

    connect(follower_, &QtTraceFollower::restarted, this, &DevicePanel::restart);
    connect(follower_, &QtTraceFollower::linesRead, this, &DevicePanel::read);
    connect(follower_, &QtTraceFollower::sliceRead, this, &DevicePanel::showRead);
    connect(follower_, &QtTraceFollower::followingChanged, this, &DevicePanel::showStatus);
    restart();
    follower_->start();
}

// A card per port, hidden until the trace touches one of its lines.
void DevicePanel::addPort(int port, QWidget* parent) {
    auto* card = new PortCard(port, parent);
    card->hide();
    ports_[static_cast<std::size_t>(port)] = card;
}

void DevicePanel::read(std::span<const std::string_view> lines,
                       std::span<const trace::TraceLine> read) {
    model_.feed(lines, read);
    readUnshown_ = true;
}

// Once a slice is read: at its end always, so that a tick is drawn at once;
// while more is left, every so often only.
void DevicePanel::showRead(bool more) {
    if (!readUnshown_ ||
        (more && shownAt_.isValid() && shownAt_.elapsed() < ShowCatchingUpEveryMs)) {
        return;
    }
    readUnshown_ = false;
    shownAt_.start();
    showLines(model_.takeChangedLines());
    showStatus();
}

// A new trace: drawn afresh, in a window fitted to it again.
void DevicePanel::restart() {
    model_.reset();
    showLines(DeviceModel::LineSet().set());
    showStatus();
    if (isWindow() && isVisible()) {
        adjustSize();
    }
}

// Only the lines that changed are looked at: a tick touches six lines and the
// status, not the 64 lines of the device.
void DevicePanel::showLines(const DeviceModel::LineSet& changed) {
    bool cardsChanged = changed.all(); // a card shown or hidden
    for (int port = 0; port < DeviceModel::Ports; ++port) {
        const auto shift = static_cast<std::size_t>(DeviceModel::indexOf(port, 0));
        const std::bitset<PortCard::Bits> inPort(
            ((changed >> shift) & DeviceModel::LineSet((1U << PortCard::Bits) - 1)).to_ulong());
        if (inPort.none()) {
            continue;
        }
        PortCard* card = ports_[static_cast<std::size_t>(port)];
        card->showLines(model_, inPort);
        if (card->isVisibleTo(card->parentWidget()) != card->anyTouched()) {
            card->setVisible(card->anyTouched());
            cardsChanged = true;
        }
    }
    if (cardsChanged) {
        noLines_->setVisible(std::none_of(ports_.begin(), ports_.end(), [](const PortCard* card) {
            return card->isVisibleTo(card->parentWidget());
        }));
    }
}

void DevicePanel::showStatus() {
    showDeviceState();
    lastCall_->setText(model_.lastCall() ? lastCallText() : noValue_);
    togglePeriod_->setText(model_.togglePeriodNs() ? togglePeriodText() : noValue_);
    if (model_.badLines() != shownBadLines_) {
        shownBadLines_ = model_.badLines();
        badLines_->setText(QString::fromStdString(presenter_.text(Row::BadLines)));
        describe(badLines_, presenter_.description(Row::BadLines));
    }
    if (model_.notTraced() != shownNotTraced_) {
        shownNotTraced_ = model_.notTraced();
        notTraced_->setText(QString::fromStdString(presenter_.text(Row::NotTraced)));
    }
    showTrace();
}

const QString& DevicePanel::lastCallText() {
    trace::TraceCall call = *model_.lastCall();
    call.tNs = 0;
    return callTexts_.text(call,
                           [&call] { return QString::fromStdString(Presenter::lastCall(call)); });
}

const QString& DevicePanel::togglePeriodText() {
    const ShownPeriod shown = shownPeriod(*model_.togglePeriodNs());
    return periodTexts_.text(shown, [&shown] { return QString::fromStdString(periodText(shown)); });
}

// The path, why it is not followed and whether its changes are polled, or
// how far it has been read.
void DevicePanel::showTrace() {
    trace_->setText(QString::fromStdString(presenter_.text(Row::Trace)));
    const std::optional<Progress> progress = presenter_.progress();
    if (progress) {
        progress_->setValue(progress->done);
        progress_->setFormat(QString::fromStdString(progress->text));
    }
    progress_->setVisible(progress.has_value());
}

// A coloured badge; its style is set only when the state changes.
void DevicePanel::showDeviceState() {
    const int state = static_cast<int>(model_.state());
    if (state == shownState_) {
        return;
    }
    shownState_ = state;
    deviceState_->setText(qText(Presenter::stateName(model_.state())));
    deviceState_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: %2; border-radius: %3px; }")
            .arg(qColour(Presenter::stateColour(model_.state())).name(),
                 qColour(Presenter::BadgeText).name(), QString::number(Layout::BadgeRadius)));
}

// The placeholder stands back from the texts round it, as readable as any.
void DevicePanel::dimPlaceholder() {
    QPalette dim = palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = dim.color(group, QPalette::WindowText);
        const QColor background = dim.color(group, QPalette::Window);
        dim.setColor(group, QPalette::WindowText,
                     qColour(Presenter::dimmed(panelColour(text), panelColour(background))));
    }
    noLines_->setPalette(dim);
}

void DevicePanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && noLines_) {
        dimPlaceholder();
    }
    QWidget::changeEvent(event);
}

} // namespace panel
