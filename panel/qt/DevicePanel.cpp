#include "panel/qt/DevicePanel.h"

#include "panel/qt/PortCard.h"
#include "panel/qt/QtTraceFollower.h"
#include "panel/qt/TextReadout.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <bitset>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace panel {

namespace {

constexpr std::array<const char*, 4> StateNames{
    QT_TRANSLATE_NOOP("panel::DevicePanel", "not opened yet"),
    QT_TRANSLATE_NOOP("panel::DevicePanel", "no device attached"),
    QT_TRANSLATE_NOOP("panel::DevicePanel", "open"),
    QT_TRANSLATE_NOOP("panel::DevicePanel", "closed"),
};

// Wide enough for the longest texts of the labels that change with every
// call. They get a fixed size: a label of fixed size that changes its text
// does not make the window lay itself out again, which would cost a tick far
// more than its drawing.
const char* const WidestCall = "SetDataBit 0.5 value -32768 → 3 reference not open";
// Each unit's widest, as rounding may give it.
constexpr std::array<std::int64_t, 3> WidestPeriods{-9'999'999'999, -999'999'999'999'999,
                                                    std::numeric_limits<std::int64_t>::min()};
// A bar beside the trace's path while it is caught up with.
const char* const WidestProgress = "100 % of 999.9 MiB";
constexpr int ProgressSteps = 1000;
// While a long trace is caught up with, what was read is shown this often,
// not after every slice: drawing the window costs more than reading a slice,
// and the progress still moves at a readable pace.
constexpr qint64 ShowCatchingUpEveryMs = 50;

constexpr char NoValue[] = "—";

// Plain text, whatever the trace puts in it: a label would take markup as rich
// text, and draw it at any size.
QLabel* valueLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setText(NoValue);
    return label;
}

TextReadout* readout(const char* name, QWidget* parent) {
    auto* readout = new TextReadout(parent);
    readout->setObjectName(name);
    readout->setText(NoValue);
    return readout;
}

// A tooltip is rich text whenever it looks like markup; this one never is.
QString plainToolTip(const QString& text) {
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

// The core's number in a text of each unit, by PeriodUnit.
constexpr std::array<const char*, 3> PeriodTexts{
    QT_TRANSLATE_NOOP("panel::DevicePanel", "%1 ms"),
    QT_TRANSLATE_NOOP("panel::DevicePanel", "%1 s"),
    QT_TRANSLATE_NOOP("panel::DevicePanel", "%1 h"),
};

QString periodText(const ShownPeriod& shown) {
    return DevicePanel::tr(PeriodTexts[static_cast<std::size_t>(shown.unit)])
        .arg(QString::fromStdString(periodNumber(shown.tenths)));
}

QString period(std::int64_t ns) {
    return periodText(shownPeriod(ns));
}

} // namespace

DevicePanel::DevicePanel(std::string_view tracePath, QWidget* parent)
    : QWidget(parent), follower_(new QtTraceFollower(tracePath, this)),
      path_(QString::fromLocal8Bit(follower_->follower().path())) {
    setWindowTitle(tr("Simulated device"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(10);

    auto* linesArea = new QWidget(this);
    auto* linesLayout = new QVBoxLayout(linesArea);
    linesLayout->setContentsMargins(0, 0, 0, 0);
    linesLayout->setSpacing(8);
    noLines_ = new QLabel(tr("No output line touched yet."), linesArea);
    noLines_->setEnabled(false);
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
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(6);
    form->setLabelAlignment(Qt::AlignLeft);
    deviceState_ = valueLabel("deviceState", this);
    deviceState_->setContentsMargins(8, 2, 8, 2);
    deviceState_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lastCall_ = readout("lastCall", this);
    lastCall_->fitTo({QString::fromUtf8(WidestCall)});
    togglePeriod_ = readout("togglePeriod", this);
    togglePeriod_->fitTo(
        {period(WidestPeriods[0]), period(WidestPeriods[1]), period(WidestPeriods[2])});
    // A long bad line or path is cut at the window's edge; the tooltip holds
    // all of it.
    badLines_ = valueLabel("badLines", this);
    badLines_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    notTraced_ = valueLabel("notTraced", this);
    trace_ = valueLabel("trace", this);
    trace_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    trace_->setToolTip(plainToolTip(path_));
    // Of the row's height, so that showing it moves nothing.
    progress_ = new QProgressBar(this);
    progress_->setObjectName("progress");
    progress_->setRange(0, ProgressSteps);
    progress_->setFixedSize(
        progress_->fontMetrics().horizontalAdvance(QString::fromUtf8(WidestProgress)) + 24,
        trace_->sizeHint().height());
    progress_->hide();
    auto* traceRow = new QHBoxLayout;
    traceRow->setSpacing(8);
    traceRow->addWidget(progress_);
    traceRow->addWidget(trace_);
    form->addRow(tr("Device"), deviceState_);
    form->addRow(tr("Last call"), lastCall_);
    form->addRow(tr("Toggle period"), togglePeriod_);
    form->addRow(tr("Bad lines"), badLines_);
    form->addRow(tr("Calls not traced"), notTraced_);
    form->addRow(tr("Trace"), traceRow);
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
    lastCall_->setText(model_.lastCall() ? lastCallText() : NoValue);
    togglePeriod_->setText(model_.togglePeriodNs() ? togglePeriodText() : NoValue);
    if (model_.badLines() != shownBadLines_) {
        shownBadLines_ = model_.badLines();
        const QString last = QString::fromStdString(model_.lastBadLine());
        badLines_->setText(shownBadLines_ == 0
                               ? QStringLiteral("0")
                               : tr("%1, the last: %2").arg(shownBadLines_).arg(last));
        badLines_->setToolTip(shownBadLines_ == 0 ? QString() : plainToolTip(last));
    }
    if (model_.notTraced() != shownNotTraced_) {
        shownNotTraced_ = model_.notTraced();
        notTraced_->setText(QString::number(shownNotTraced_));
    }
    showTrace();
}

const QString& DevicePanel::lastCallText() {
    trace::TraceCall call = *model_.lastCall();
    call.tNs = 0;
    return callTexts_.text(call, [&call] { return QString::fromStdString(call.describe()); });
}

const QString& DevicePanel::togglePeriodText() {
    const ShownPeriod shown = shownPeriod(*model_.togglePeriodNs());
    return periodTexts_.text(shown, [&shown] { return periodText(shown); });
}

// The path, why it is not followed and whether its changes are polled, or
// how far it has been read.
void DevicePanel::showTrace() {
    const TraceFollower& follower = follower_->follower();
    QString note;
    if (!follower.isFollowing()) {
        note = follower.obstacle() == TraceFollower::Obstacle::None ? tr("waiting for the file")
                                                                    : whyNotFollowing();
    }
    if (follower.polls()) {
        note = note.isEmpty() ? tr("changes polled") : tr("%1, changes polled").arg(note);
    }
    trace_->setText(note.isEmpty() ? path_ : tr("%1 (%2)").arg(path_, note));
    const bool catchingUp = follower.isCatchingUp();
    if (catchingUp) {
        const auto steps = static_cast<double>(ProgressSteps);
        progress_->setValue(static_cast<int>(steps * static_cast<double>(follower.offset()) /
                                             static_cast<double>(follower.size())));
        progress_->setFormat(tr("%p % of %1").arg(locale().formattedDataSize(follower.size())));
    }
    progress_->setVisible(catchingUp);
}

QString DevicePanel::whyNotFollowing() const {
    const TraceFollower& follower = follower_->follower();
    switch (follower.obstacle()) {
    case TraceFollower::Obstacle::None:
        break;
    case TraceFollower::Obstacle::IsADirectory:
        return tr("is a directory");
    case TraceFollower::Obstacle::NotARegularFile:
        return tr("not a regular file");
    case TraceFollower::Obstacle::Error:
        if (follower.error() == EACCES || follower.error() == EPERM) {
            return tr("permission denied");
        }
        QString text = QString::fromLocal8Bit(std::strerror(follower.error()));
        if (!text.isEmpty()) {
            text[0] = text[0].toLower();
        }
        return text;
    }
    return {};
}

// A coloured badge; its style is set only when the state changes.
void DevicePanel::showDeviceState() {
    const int state = static_cast<int>(model_.state());
    if (state == shownState_) {
        return;
    }
    shownState_ = state;
    deviceState_->setText(tr(StateNames[static_cast<std::size_t>(state)]));
    deviceState_->setStyleSheet(
        QStringLiteral("QLabel { background: %1; color: white; border-radius: 4px; }")
            .arg(StateColours[static_cast<std::size_t>(state)].name()));
}

} // namespace panel
