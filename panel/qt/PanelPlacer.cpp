#include "panel/qt/PanelPlacer.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <cerrno>
#include <csignal>

namespace panel {

namespace {

ScreenRect screenRect(const QRect& rect) {
    return {rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
}

std::vector<ScreenRect> workAreas() {
    std::vector<ScreenRect> areas;
    for (const QScreen* screen : QGuiApplication::screens()) {
        areas.push_back(screenRect(screen->availableGeometry()));
    }
    return areas;
}

// Qt's screens keep their top left corner in the X server's pixels, and
// scale from it.
QRect nativeGeometry(const QScreen& screen) {
    const QRect logical = screen.geometry();
    return {logical.topLeft(), logical.size() * screen.devicePixelRatio()};
}

// The screen that shows most of a rectangle in the X server's pixels: the
// one that holds its centre.
const QScreen& screenOfNative(const ScreenRect& native) {
    const QPoint centre((native.left + native.right) / 2, (native.top + native.bottom) / 2);
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (nativeGeometry(*screen).contains(centre)) {
            return *screen;
        }
    }
    return *QGuiApplication::primaryScreen();
}

int toLogical(int native, int origin, qreal ratio) {
    return origin + qRound((native - origin) / ratio);
}

ScreenRect fromNative(const ScreenRect& native) {
    const QScreen& screen = screenOfNative(native);
    const QPoint origin = screen.geometry().topLeft();
    const qreal ratio = screen.devicePixelRatio();
    return {toLogical(native.left, origin.x(), ratio), toLogical(native.top, origin.y(), ratio),
            toLogical(native.right, origin.x(), ratio),
            toLogical(native.bottom, origin.y(), ratio)};
}

bool hasEnded(std::uint32_t processId) {
    return kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH;
}

} // namespace

PanelPlacer::PanelPlacer(QWidget& panel, std::optional<CommandLine::Place> at,
                         std::optional<std::uint32_t> besideProcess)
    : panel_(panel), at_(at), besideProcess_(besideProcess) {
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland"))) {
        at_.reset();
        besideProcess_.reset();
    }
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (besideProcess_ && x11) {
        form1_ = std::make_unique<ProgramWindowX11>(x11->connection(), *besideProcess_);
    }
    panel_.installEventFilter(this);
}

PanelPlacer::~PanelPlacer() {
    panel_.removeEventFilter(this);
}

void PanelPlacer::show() {
    if (!form1_) {
        showAt();
        return;
    }
    waited_.start();
    look_ = new QTimer(this);
    look_->setInterval(Form1LookMs);
    connect(look_, &QTimer::timeout, this, &PanelPlacer::lookForForm1);
    look_->start();
    lookForForm1();
}

void PanelPlacer::lookForForm1() {
    if (const std::optional<ProgramWindowX11::Look> form1 = form1_->look()) {
        look_->stop();
        showBeside(*form1);
    } else if (waited_.elapsed() >= Form1WaitMs || hasEnded(*besideProcess_)) {
        look_->stop();
        showAt();
    }
}

// The panel's frame is not known before the window manager has framed it;
// until then it is taken to be Form1's.
void PanelPlacer::showBeside(const ProgramWindowX11::Look& form1) {
    const qreal ratio = screenOfNative(form1.frame).devicePixelRatio();
    margins_ = QMargins(qRound(form1.margins.left / ratio), qRound(form1.margins.top / ratio),
                        qRound(form1.margins.right / ratio), qRound(form1.margins.bottom / ratio));
    panel_.adjustSize();
    const QSize size = panel_.size().grownBy(margins_);
    place(placeBeside(workAreas(), fromNative(form1.frame), size.width(), size.height()));
    beside_ = true;
    if (form1.minimised) {
        panel_.showMinimized();
    } else {
        panel_.show();
    }
}

void PanelPlacer::showAt() {
    if (at_) {
        panel_.adjustSize();
        const QSize size = panel_.size();
        const ScreenRect given{at_->x, at_->y, at_->x + size.width(), at_->y + size.height()};
        const ScreenRect kept = keepOnAScreen(workAreas(), given);
        panel_.move(kept.left, kept.top);
    }
    panel_.show();
}

// Grown, or framed otherwise than Form1 is (the window manager draws a
// maximised window's frame with no border): placed again once the layout is
// done, should it now reach off the screen or over Form1. The frame is known
// by the time the window is first drawn.
bool PanelPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &panel_ || !beside_) {
        return QObject::eventFilter(watched, event);
    }
    bool again = event->type() == QEvent::Resize;
    if (!frameKnown_ && (event->type() == QEvent::Paint || event->type() == QEvent::Move) &&
        panel_.frameGeometry() != panel_.geometry()) {
        frameKnown_ = true;
        again = frameMargins() != margins_;
    }
    if (again && !placeAgainDue_) {
        placeAgainDue_ = true;
        QMetaObject::invokeMethod(this, &PanelPlacer::placeAgain, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void PanelPlacer::placeAgain() {
    placeAgainDue_ = false;
    const std::optional<ProgramWindowX11::Look> form1 = form1_->look();
    if (!form1) {
        return; // gone: the panel stays where it is
    }
    const std::vector<ScreenRect> areas = workAreas();
    const ScreenRect form1Frame = fromNative(form1->frame);
    const ScreenRect frame = panelFrame();
    if (!standsClear(areas, form1Frame, frame)) {
        place(placeBeside(areas, form1Frame, frame.width(), frame.height()));
    }
}

// The client area is placed, not the frame: Qt cannot place a frame it does
// not know yet.
void PanelPlacer::place(const ScreenRect& frame) {
    const QMargins margins = frameMargins();
    panel_.setGeometry(frame.left + margins.left(), frame.top + margins.top(), panel_.width(),
                       panel_.height());
}

QMargins PanelPlacer::frameMargins() const {
    const QRect frame = panel_.frameGeometry();
    const QRect client = panel_.geometry();
    if (!panel_.isVisible() || frame == client) {
        return margins_;
    }
    return {client.left() - frame.left(), client.top() - frame.top(),
            frame.right() - client.right(), frame.bottom() - client.bottom()};
}

ScreenRect PanelPlacer::panelFrame() const {
    return screenRect(panel_.geometry().marginsAdded(frameMargins()));
}

} // namespace panel
