#pragma once
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenuBar;
class QWidget;

// The application's one set of menus and items. Every window that shows a
// menu bar builds it from these same actions; what an item does is the
// handler bound to its name.
class Menu : public QObject {
    Q_OBJECT
public:
    static Menu* instance();

    struct Item {
        QString name;
        QString caption;  // "-" for a separator
        QString shortcut;
    };
    struct MenuDef {
        QString name;
        QString caption;
        QList<Item> items;
    };
    // The menus and their items, in order.
    static const QList<MenuDef>& layout();

    QAction* action(const QString& name) const { return actions_.value(name); }
    QMenuBar* buildBar(QWidget* parent) const;

    void addHandler(const QString& name, std::function<void()> handler);
    bool hasHandler(const QString& name) const { return handlers_.contains(name); }
    // The front window's own handler when it has one, else the application's.
    void dispatch(const QString& name);

private:
    Menu();
    QHash<QString, QAction*> actions_;
    QHash<QString, std::function<void()>> handlers_;
};
