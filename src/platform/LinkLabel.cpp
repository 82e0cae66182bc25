/*
 * A wrapping label that acts as a link: it shows a pointing-hand cursor while hovered and emits
 * activated() on the release that follows a press on it.
 */
#include "platform/LinkLabel.h"

#include <QMouseEvent>

namespace platform {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setWordWrap(true);
    // Text interaction is off so that the label's own selection does not take the clicks.
    setTextInteractionFlags(Qt::NoTextInteraction);
}

void LinkLabel::mousePressEvent(QMouseEvent* event)
{
    pressed_ = true;
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (pressed_) {
        pressed_ = false;
        Q_EMIT activated();
    }
}

void LinkLabel::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::PointingHandCursor);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}

}  // namespace platform
