#include "platform/EscapeKey.h"

#include <QApplication>
#include <QKeySequence>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>

namespace platform {

void cancelOnEscape(QWidget* window, QPushButton* cancel)
{
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    QObject::connect(escape, &QShortcut::activated, window, [button = QPointer<QPushButton>(cancel)] {
        // The window system hands the key to the window's shortcut even
        // while a drop-down list of the window is open.
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            return;
        }
        if (button && button->isEnabled())
            button->click();
    });
}

}  // namespace platform
