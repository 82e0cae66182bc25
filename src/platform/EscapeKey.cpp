#include "platform/EscapeKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace platform {
namespace {

// The window system hands a key pressed while a popup is open to the popup's
// window, first as a shortcut override. A drop-down list closes itself on
// that override without taking it, so the shortcuts are then matched as if
// no popup had been open, and the window's Escape shortcut fires as well.
// Taking the override for the popup leaves the key to the popup alone: it
// arrives as a plain key press and closes the popup, nothing else.
class PopupTakesEscape final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::ShortcutOverride || !QApplication::activePopupWidget())
            return false;
        if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel))
            return false;
        event->accept();
        return true;
    }
};

void letPopupsTakeEscape()
{
    static QPointer<PopupTakesEscape> filter;
    if (filter)
        return;
    filter = new PopupTakesEscape(qApp);
    qApp->installEventFilter(filter);
}

}  // namespace

void cancelOnEscape(QWidget* window, QPushButton* cancel)
{
    letPopupsTakeEscape();
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, [button = QPointer<QPushButton>(cancel)] {
        if (button && button->isEnabled())
            button->click();
    });
}

}  // namespace platform
