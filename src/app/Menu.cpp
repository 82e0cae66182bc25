/*
 * Builds the application's one menu model: a static layout of menus and items, one QAction per
 * non-separator item, and a table of named handlers. Each action's trigger calls dispatch with the
 * item's name. Dispatch first offers the command to the active platform::Window and otherwise runs
 * the registered application handler. Menu bars are assembled from the same shared actions, so
 * every window's bar triggers the same objects. The edit commands are registered as handlers that
 * act on the focused text control.
 */
#include "app/Menu.h"

#include "platform/Guard.h"
#include "platform/Window.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

// The standard editing of whatever text control has the focus.
void editFocused(const char* slot)
{
    // Only line, rich-text and plain-text edits receive the call, by meta-object lookup of the
    // slot name. Any other focused widget, or none, is left alone.
    QWidget* w = QApplication::focusWidget();
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
        QMetaObject::invokeMethod(w, slot);
}

// Clear removes the selected text only, as a Delete key does; the rest of
// the field (a server's address, a password) stays.
void clearFocusedSelection()
{
    QWidget* w = QApplication::focusWidget();
    if (auto* line = qobject_cast<QLineEdit*>(w)) {
        // On a QLineEdit with no selection, del() deletes the character after the cursor. The
        // selection check stops Clear from removing text when nothing is selected.
        if (!line->isReadOnly() && line->hasSelectedText())
            line->del();
    } else if (auto* text = qobject_cast<QTextEdit*>(w)) {
        if (!text->isReadOnly())
            text->textCursor().removeSelectedText();
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
        if (!plain->isReadOnly())
            plain->textCursor().removeSelectedText();
    }
}

}  // namespace

Menu* Menu::instance()
{
    static Menu* menu = new Menu();
    return menu;
}

const QList<Menu::MenuDef>& Menu::layout()
{
    static const QList<MenuDef> menus{
        {"mFile",
         "File",
         {{"mDownloader", "Open Downloader", ""},
          {"mQueue", "Open Queue", ""},
          {"mDecoder", "Open Decoder(s)", ""},
          {"mStats", "Open Stats", ""},
          {"mHold", "Open Hold", ""},
          {"mPar", "Open Par Decoder", ""},
          {"mRar", "Open Rar Decoder", ""},
          {"mParJob", "Open Par Job Manager", ""},
          {"mRarJob", "Open Rar Job Manager", ""},
          {"mMoveJob", "Open Move Job Manager", ""},
          {"mSFV", "Open SFV Checker", ""},
          {"", "-", ""},
          {"mExit", "Exit", ""}}},
        {"mEdit",
         "Edit",
         {{"EditUndo", "Undo", "Ctrl+Z"},
          {"", "-", ""},
          {"EditCut", "Cut", "Ctrl+X"},
          {"EditCopy", "Copy", "Ctrl+C"},
          {"EditPaste", "Paste", "Ctrl+V"},
          {"EditClear", "Clear", ""}}},
        {"mSetup",
         "Setup",
         {{"mSetupServers", "Servers", ""},
          {"mSetupFileTypes", "File Types", ""},
          {"mSettings", "Settings", ""},
          {"mPrefs", "Preferences", ""}}},
        {"mCommands",
         "Commands",
         {{"mDownloads", "Open Downloads Folder", ""},
          {"mParts", "Open Parts Folder", ""},
          {"", "-", ""},
          {"mNewDecoder", "Make New Decoder", ""},
          {"mDeleteDecoder", "Delete Top Decoder", ""},
          {"", "-", ""},
          {"mSaveOrder", "Save Order of Files in Queue", ""},
          {"", "-", ""},
          {"mForceDecode", "Force File Decode", ""}}},
        {"mHelp",
         "Help",
         {{"mHelpPage", "Go to Help Page", ""},
          {"mGetMessage", "Get Message From Pelidorn", ""},
          {"", "-", ""},
          {"mTestServer", "Test News Server...", ""},
          {"mRepairDB", "Repair Database", ""},
          {"mProgramFolder", "Open Program Folder", ""},
          {"mAppDataFolder", "Open App Data Folder", ""},
          {"", "-", ""},
          {"mAbout", "About Quorvane...", ""}}},
    };
    return menus;
}

Menu::Menu()
{
    for (const MenuDef& menu : layout()) {
        for (const Item& item : menu.items) {
            // Separators get no action, so actions_ holds one entry per named item and the empty
            // separator names never enter it.
            if (item.caption == QLatin1String("-"))
                continue;
            auto* a = new QAction(item.caption, this);
            a->setObjectName(item.name);
            if (!item.shortcut.isEmpty())
                a->setShortcut(QKeySequence(item.shortcut));
            // Only Preferences takes a platform role. NoRole on the rest keeps items such as Exit
            // and About from being moved by the platform's menu bar heuristics.
            if (item.name == QLatin1String("mPrefs"))
                a->setMenuRole(QAction::PreferencesRole);
            else
                a->setMenuRole(QAction::NoRole);
            const QString name = item.name;
            connect(a, &QAction::triggered, this, [this, name] { dispatch(name); });
            actions_.insert(name, a);
        }
    }
    // The edit items get application handlers here. A name with no handler does nothing unless the
    // front window takes it.
    addHandler(QStringLiteral("EditUndo"), [] { editFocused("undo"); });
    addHandler(QStringLiteral("EditCut"), [] { editFocused("cut"); });
    addHandler(QStringLiteral("EditCopy"), [] { editFocused("copy"); });
    addHandler(QStringLiteral("EditPaste"), [] { editFocused("paste"); });
    addHandler(QStringLiteral("EditClear"), [] { clearFocusedSelection(); });
}

QMenuBar* Menu::buildBar(QWidget* parent) const
{
    auto* bar = new QMenuBar(parent);
    for (const MenuDef& def : layout()) {
        // Each bar gets new QMenu objects but shares the actions. A change to an action, such as
        // disabling it, therefore shows in every window's bar.
        QMenu* menu = bar->addMenu(def.caption);
        menu->setObjectName(def.name);
        for (const Item& item : def.items) {
            if (item.caption == QLatin1String("-"))
                menu->addSeparator();
            else
                menu->addAction(actions_.value(item.name));
        }
    }
    return bar;
}

// Inserting replaces any handler already bound to the same name.
void Menu::addHandler(const QString& name, std::function<void()> handler) { handlers_.insert(name, std::move(handler)); }

void Menu::dispatch(const QString& name)
{
    // A command runs from the event loop: whatever it throws ends only it.
    platform::guard(QStringLiteral("App.") + name, [&] {
        // The active window is asked first and wins when its menuHandler returns true. Otherwise
        // the application handler for the name runs, if there is one.
        if (auto* front = qobject_cast<platform::Window*>(QApplication::activeWindow()))
            if (front->menuHandler(name))
                return;
        auto it = handlers_.find(name);
        if (it != handlers_.end())
            it.value()();
    });
}
