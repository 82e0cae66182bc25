#pragma once
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>

class QEvent;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QWidget;

// The Cut, Copy and Paste menu of a window's edit fields. Attached to a
// window, it shows the same three items wherever in the window the user asks
// for a contextual menu; a chosen item acts only when the menu was asked for
// over an enabled field attached to it, and then on that field alone.
class EditFieldMenu : public QObject {
    Q_OBJECT
public:
    explicit EditFieldMenu(QWidget* window);

    void attach(QLineEdit* field);
    void attach(QPlainTextEdit* field);

    // Appends "Cut", "Copy" and "Paste" to the menu; true: show it.
    static bool Construct(QMenu* menu);
    // Carries out the item named on the field; true in every case, also
    // for a text that names none of the three.
    static bool ContextualMenuAction(QLineEdit* field, const QString& item);
    static bool ContextualMenuAction(QPlainTextEdit* field, const QString& item);

    // Shows the menu at a global position and hands the choice to the
    // field, when one is given.
    void popup(QWidget* field, const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* target, QWidget* field);

    QPointer<QWidget> window_;
    QHash<QObject*, QPointer<QWidget>> fields_;  // watched object -> its field
};
