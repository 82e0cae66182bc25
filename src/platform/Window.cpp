/*
 * Holds the base of the application's windows and the free functions that place them on the
 * screen. The document router, the menu bar factory and a test-set screen area are statics shared
 * by every window. placeClear gathers the frames already taken with shownFrames, measures frames
 * with frameAllowance and asks clearPlace, which tries the positions from candidates; keptInside
 * then holds a placed window inside the screen area.
 */
#include "platform/Window.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace platform {
namespace {

// Set through setDocumentRouter and shared by every window; while it is empty, routeDocument does
// nothing.
std::function<void(const QString&)>& router()
{
    static std::function<void(const QString&)> r;
    return r;
}

std::function<QMenuBar*(QWidget*)>& menuFactory()
{
    static std::function<QMenuBar*(QWidget*)> f;
    return f;
}

QRect& setArea()
{
    static QRect area;
    return area;
}

// A frame with a title bar: what a window manager reports once it has shown
// the window. Before that (and on the offscreen platform) Qt reports at most
// a thin border.
bool framedByManager(const QWidget* w)
{
    // A title bar puts the frame's top at least 10 pixels above the inside, while a thin border of
    // a pixel or two stays under that mark.
    return w->frameGeometry().top() <= w->geometry().top() - 10;
}

bool placedWindow(const QWidget* w)
{
    if (!w->isWindow() || !w->isVisible())
        return false;
    const Qt::WindowType type = w->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen && type != Qt::Desktop;
}

// The candidate lefts (or tops) for a frame of `length` along one axis:
// flush with the area's ends, with the near window's middle, beside every
// taken frame, and a coarse grid between them.
QList<int> candidates(int low, int high, int length, int middle, const QList<std::pair<int, int>>& spans)
{
    constexpr int kGap = 4;
    constexpr int kGrid = 16;
    QList<int> out{low, high - length + 1, middle - length / 2};
    for (const auto& [from, to] : spans) {
        out << to + 1 + kGap << from - kGap - length;
    }
    for (int v = low; v <= high; v += kGrid)
        out << v;
    QList<int> kept;
    // A candidate is kept only when its whole length fits: with low 0, high 99 and length 30, 80
    // would end at 109 and is dropped, while 70 (flush with the far end) is kept.
    for (int v : out)
        if (v >= low && v + length - 1 <= high && !kept.contains(v))
            kept << v;
    return kept;
}

}  // namespace

Window::Window(Kind kind, bool withMenuBar, QWidget* parent) : QWidget(parent)
{
    if (kind == Floating)
        setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    else
        setWindowFlags(Qt::Window);
    setAcceptDrops(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (withMenuBar && menuFactory()) {
        menuBar_ = menuFactory()(this);
        layout->setMenuBar(menuBar_);
    }
    body_ = new QWidget(this);
    body_->installEventFilter(this);
    layout->addWidget(body_);
}

void Window::setContentSize(int width, int height, bool resizable)
{
    // The menu bar's height is added so that the size given is the body's alone: a 600 by 100
    // content with a 24-pixel bar makes a 600 by 124 window.
    const int extra = menuBar_ ? menuBar_->sizeHint().height() : 0;
    if (resizable) {
        body_->setMinimumSize(width, height);
        resize(width, height + extra);
    } else {
        body_->setFixedSize(width, height);
        setFixedSize(width, height + extra);
    }
}

bool Window::menuHandler(const QString&) { return false; }

void Window::setDocumentRouter(std::function<void(const QString&)> r) { router() = std::move(r); }

void Window::routeDocument(const QString& path)
{
    if (router())
        router()(path);
}

void Window::setMenuBarFactory(std::function<QMenuBar*(QWidget*)> factory) { menuFactory() = std::move(factory); }

void Window::centreOnScreen()
{
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
}

void Window::centreOver(QWidget* other)
{
    if (other && other != this)
        move(other->geometry().center() - QPoint(width() / 2, height() / 2));
    else
        centreOnScreen();
}

void Window::placeClear(QWidget* near, const QList<QRect>& reserved)
{
    // The window itself, or a hidden one, cannot be the window in front, so the place is then
    // chosen by the screen alone.
    if (near == this || (near && !near->isVisible()))
        near = nullptr;
    const QRect area = screenArea(near ? near->geometry().center() : QPoint(-1, -1));
    if (area.isEmpty()) {
        centreOver(near);
        return;
    }
    const QMargins frame = frameAllowance();
    // With no window in front, as high up the screen as there is room.
    const QRect around = near ? near->frameGeometry() : QRect(area.center().x(), area.top(), 1, 1);
    const QList<QRect> shown = shownFrames({this});
    // Where no room is clear of them all, the window in front (which may be
    // about to go, as an import's progress does) is the one to cover.
    const QList<QRect> others = near ? shownFrames({this, near}) : shown;
    // The tries loosen in turn: clear of the shown windows and the reserved room, then of the
    // shown windows only, then of all but the window in front with the reserved room, then of all
    // but it; the first try that finds a place wins.
    for (const QList<QRect>& taken : {shown + reserved, shown, others + reserved, others})
        if (const std::optional<QPoint> at = clearPlace(size(), around, taken, area, frame)) {
            setGeometry(QRect(*at, size()));
            return;
        }
    // No clear place at all: centred over the window in front, then pulled back inside the area,
    // shrunk to fit but never below what it needs.
    centreOver(near);
    setGeometry(keptInside(geometry(), minimumSize().expandedTo(minimumSizeHint()), area, frame));
}

void Window::setVisible(bool visible)
{
    // Only a hidden window being shown that the program has moved (WA_Moved) is checked, so a
    // window left to the window manager keeps the place it is given.
    if (visible && isWindow() && !isVisible() && testAttribute(Qt::WA_Moved)) {
        const QRect area = screenArea(geometry().center());
        if (!area.isEmpty()) {
            const QRect kept =
                keptInside(geometry(), minimumSize().expandedTo(minimumSizeHint()), area, frameAllowance());
            if (kept != geometry())
                setGeometry(kept);
        }
    }
    QWidget::setVisible(visible);
}

void Window::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            Event_Activate();
        else
            Event_Deactivate();
    }
    QWidget::changeEvent(event);
}

void Window::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void Window::dropEvent(QDropEvent* event)
{
    // Only local files are routed; any other URL in the same drop is skipped.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            // Routed after the drop has ended, so that a message box
            // never opens inside the drag.
            const QString path = url.toLocalFile();
            QMetaObject::invokeMethod(
                this, [path] { routeDocument(path); }, Qt::QueuedConnection);
        }
    // The drop is accepted even when none of its URLs was a local file.
    event->acceptProposedAction();
}

bool Window::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == body_ && event->type() == QEvent::Resize)
        bodyResized(static_cast<QResizeEvent*>(event)->size());
    return QWidget::eventFilter(watched, event);
}

QRect correctedGeometry(int left, int top, int width, int height, QSize minimum)
{
    if (top < 1)
        top = 70;
    if (left < 0)
        left = 10;
    return QRect(left, top, std::max(width, minimum.width()), std::max(height, minimum.height()));
}

QRect screenArea(QPoint at)
{
    if (!setArea().isNull())
        return setArea();
    QScreen* screen = at.x() >= 0 && at.y() >= 0 ? QGuiApplication::screenAt(at) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void setScreenArea(const QRect& area) { setArea() = area; }

QMargins frameAllowance()
{
    QMargins widest;
    bool seen = false;
    // Each side is the widest seen over all framed windows, so one window with a thicker frame
    // sets that side for all.
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (placedWindow(w) && framedByManager(w)) {
            const QRect f = w->frameGeometry();
            const QRect g = w->geometry();
            widest.setLeft(std::max(widest.left(), g.left() - f.left()));
            widest.setTop(std::max(widest.top(), g.top() - f.top()));
            widest.setRight(std::max(widest.right(), f.right() - g.right()));
            widest.setBottom(std::max(widest.bottom(), f.bottom() - g.bottom()));
            seen = true;
        }
    return seen ? widest : kUsualFrame;
}

QRect keptInside(const QRect& inside, QSize minimum, const QRect& area, const QMargins& frame)
{
    QRect r = inside;
    // The room is the area less the frame; a window larger than that is shrunk, but the minimum
    // wins, so it may still stick out.
    const int roomWidth = area.width() - frame.left() - frame.right();
    const int roomHeight = area.height() - frame.top() - frame.bottom();
    if (r.width() > roomWidth)
        r.setWidth(std::max(roomWidth, minimum.width()));
    if (r.height() > roomHeight)
        r.setHeight(std::max(roomHeight, minimum.height()));
    const QRect f = r.marginsAdded(frame);
    int dx = 0;
    int dy = 0;
    // The move is worked out on the frame: with the area's right at 1919 and a frame from 1800 to
    // 1999, dx is -80; should that push the frame's left past the area's, the left edge is kept
    // and the right end sticks out.
    if (f.right() > area.right())
        dx = area.right() - f.right();
    if (f.left() + dx < area.left())
        dx = area.left() - f.left();  // the left edge and the title bar win
    if (f.bottom() > area.bottom())
        dy = area.bottom() - f.bottom();
    if (f.top() + dy < area.top())
        dy = area.top() - f.top();
    return r.translated(dx, dy);
}

QList<QRect> shownFrames(const QList<const QWidget*>& except)
{
    const QMargins allowance = frameAllowance();
    QList<QRect> frames;
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (!except.contains(w) && placedWindow(w))
            frames << (framedByManager(w) ? w->frameGeometry() : w->geometry().marginsAdded(allowance));
    return frames;
}

std::optional<QPoint> clearPlace(QSize size, const QRect& near, const QList<QRect>& taken, const QRect& area,
                                 const QMargins& frame)
{
    // The search works on the outer frame; the point returned is moved back in by the frame's left
    // and top to give the inside's top left.
    const QSize outer(size.width() + frame.left() + frame.right(), size.height() + frame.top() + frame.bottom());
    QList<std::pair<int, int>> xs;
    QList<std::pair<int, int>> ys;
    for (const QRect& t : taken) {
        xs << std::pair{t.left(), t.right()};
        ys << std::pair{t.top(), t.bottom()};
    }
    const QPoint middle = near.center();
    std::optional<QPoint> best;
    qint64 bestDistance = 0;
    for (int y : candidates(area.top(), area.bottom(), outer.height(), middle.y(), ys))
        for (int x : candidates(area.left(), area.right(), outer.width(), middle.x(), xs)) {
            const QRect f(QPoint(x, y), outer);
            bool clear = true;
            for (const QRect& t : taken)
                if (f.intersects(t)) {
                    clear = false;
                    break;
                }
            if (!clear)
                continue;
            // The distance is squared in 64 bits, so no root is needed; on a tie the first place
            // found stays, as only a strictly smaller distance replaces it.
            const qint64 dx = f.center().x() - middle.x();
            const qint64 dy = f.center().y() - middle.y();
            const qint64 distance = dx * dx + dy * dy;
            if (!best || distance < bestDistance) {
                best = QPoint(x + frame.left(), y + frame.top());
                bestDistance = distance;
            }
        }
    return best;
}

QRect cascaded(const QRect& inside, const QList<QPoint>& shown, const QRect& area, const QMargins& frame)
{
    // Two top lefts clash when both distances are under half a step: with a step of 28, a corner
    // 13 pixels off clashes and one 14 off does not.
    auto clashes = [&](const QRect& r) {
        for (const QPoint& p : shown)
            if (std::abs(p.x() - r.left()) < kCascadeStep / 2 && std::abs(p.y() - r.top()) < kCascadeStep / 2)
                return true;
        return false;
    };
    QRect r = inside;
    int restarts = 0;
    // At most 64 steps are taken, so a crowded screen still gives an answer: the last place tried,
    // clash or not.
    for (int step = 0; step < 64 && clashes(r); ++step) {
        r.translate(kCascadeStep, kCascadeStep);
        if (!area.isEmpty() && !area.contains(r.marginsAdded(frame))) {
            // Off the screen: a new diagonal from the area's top left,
            // shifted so that it does not retrace the first one.
            ++restarts;
            // Each restart starts the diagonal half a step further right: 14 pixels in on the
            // first restart, 28 on the second.
            r.moveTopLeft(area.topLeft() + QPoint(frame.left() + restarts * kCascadeStep / 2, frame.top()));
        }
    }
    return r;
}

}  // namespace platform
