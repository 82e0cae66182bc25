#include "config/settings/EditFieldMenu.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>

EditFieldMenu::EditFieldMenu(QWidget* window) : QObject(window), window_(window)
{
    // Menus asked for over labels, buttons and the background are ignored by
    // those controls and reach the window.
    window->installEventFilter(this);
}

void EditFieldMenu::watch(QObject* target, QWidget* field)
{
    fields_.insert(target, field);
    target->installEventFilter(this);
    connect(target, &QObject::destroyed, this, [this, target] { fields_.remove(target); });
}

void EditFieldMenu::attach(QLineEdit* field) { watch(field, field); }

void EditFieldMenu::attach(QPlainTextEdit* field)
{
    // The mouse's request arrives at the viewport, the keyboard's at the field.
    watch(field, field);
    watch(field->viewport(), field);
}

bool EditFieldMenu::Construct(QMenu* menu)
{
    for (const char* item : {"Cut", "Copy", "Paste"})
        menu->addAction(QString::fromLatin1(item));
    return true;
}

bool EditFieldMenu::ContextualMenuAction(QLineEdit* field, const QString& item)
{
    if (item == QLatin1String("Cut")) {
        field->copy();
        // With nothing selected there is nothing to remove, and the field's
        // text must not report a change.
        if (field->hasSelectedText())
            field->del();
    } else if (item == QLatin1String("Copy")) {
        field->copy();
    } else if (item == QLatin1String("Paste")) {
        // Nothing to paste removes nothing, as in a multi-line area.
        if (!QGuiApplication::clipboard()->text().isEmpty())
            field->paste();
    }
    return true;
}

bool EditFieldMenu::ContextualMenuAction(QPlainTextEdit* field, const QString& item)
{
    if (item == QLatin1String("Cut")) {
        field->copy();
        QTextCursor cursor = field->textCursor();
        if (cursor.hasSelection()) {
            cursor.removeSelectedText();
            field->setTextCursor(cursor);
        }
    } else if (item == QLatin1String("Copy")) {
        field->copy();
    } else if (item == QLatin1String("Paste")) {
        field->paste();
    }
    return true;
}

void EditFieldMenu::popup(QWidget* field, const QPoint& globalPos)
{
    QMenu menu(window_);
    if (!Construct(&menu))
        return;
    QPointer<QWidget> target = field;
    QAction* chosen = menu.exec(globalPos);
    if (!chosen || target.isNull())
        return;
    const QString item = chosen->text();
    if (auto* line = qobject_cast<QLineEdit*>(target.data()))
        ContextualMenuAction(line, item);
    else if (auto* area = qobject_cast<QPlainTextEdit*>(target.data()))
        ContextualMenuAction(area, item);
}

bool EditFieldMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return QObject::eventFilter(watched, event);
    const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
    const auto it = fields_.constFind(watched);
    if (it != fields_.constEnd()) {
        QWidget* field = it.value().data();
        // A disabled field is no field to act on: the request goes on to the
        // window, whose menu changes nothing.
        if (!field || !field->isEnabled())
            return false;
        popup(field, at);
        return true;
    }
    if (watched == window_.data()) {
        popup(nullptr, at);
        return true;
    }
    return QObject::eventFilter(watched, event);
}
