#include "platform/Window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace platform {
namespace {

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
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile()) {
            // Routed after the drop has ended, so that a message box
            // never opens inside the drag.
            const QString path = url.toLocalFile();
            QMetaObject::invokeMethod(
                this, [path] { routeDocument(path); }, Qt::QueuedConnection);
        }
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

}  // namespace platform
