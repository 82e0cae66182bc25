#pragma once
#include <QMenu>
#include <QString>

namespace servers {

// The three items of the windows' own contextual menu, in this order.
inline void appendEditItems(QMenu* menu)
{
    for (const char* text : {"Cut", "Copy", "Paste"})
        menu->addAction(QString::fromLatin1(text));
}

// Carries out a chosen item on a text field (a line or a text area): Cut
// copies the selection to the clipboard and removes it, Copy copies it,
// Paste replaces the selection with the clipboard's text. Any other item
// does nothing. Every item counts as handled.
template <typename Field>
bool editFieldAction(Field* field, const QString& item)
{
    if (item == QLatin1String("Cut"))
        field->cut();
    else if (item == QLatin1String("Copy"))
        field->copy();
    else if (item == QLatin1String("Paste"))
        field->paste();
    return true;
}

}  // namespace servers
