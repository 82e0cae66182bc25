/*
 * These tests check EditFieldMenu's Cut, Copy and Paste in two ways: by calling its static
 * ContextualMenuAction on single-line and multi-line fields, and by right-clicking widgets in a
 * shown window. FieldKind wraps the two field types behind the same calls, so one case table runs
 * on both. gChanges counts text-change signals so that each case can tell whether the field
 * reported an edit. The MenuWindow fixture attaches one menu to two fields and drives the popup
 * from a timer that is set before the context-menu event is sent, and the test expects the popup
 * to have been seen by the time sendEvent returns.
 */
#include "config/settings/EditFieldMenu.h"
#include "platform/Window.h"
#include "Printers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One kind of edit field behind the same few calls, so that single-line
// fields and multi-line areas run through the same cases.
struct FieldKind {
    const char* name;
    std::function<QWidget*()> make;
    std::function<void(QWidget*, const QString&, int, int)> setTextAndSelect;  // start, length
    std::function<QString(QWidget*)> text;
    // act calls the ContextualMenuAction overload for the field's own type, so both overloads are
    // exercised.
    std::function<bool(QWidget*, const QString&)> act;
    std::function<void(QWidget*, QObject*)> countChanges;  // into gChanges
};

// Reset before each case; it is a global so that the connected lambdas need no capture.
int gChanges = 0;

const FieldKind kKinds[] = {
    {"single-line", [] { return static_cast<QWidget*>(new QLineEdit); },
     [](QWidget* w, const QString& t, int start, int len) {
         auto* e = static_cast<QLineEdit*>(w);
         e->setText(t);
         // A zero length only places the cursor, so Paste then inserts at start.
         if (len > 0)
             e->setSelection(start, len);
         else
             e->setCursorPosition(start);
     },
     [](QWidget* w) { return static_cast<QLineEdit*>(w)->text(); },
     [](QWidget* w, const QString& item) {
         return EditFieldMenu::ContextualMenuAction(static_cast<QLineEdit*>(w), item);
     },
     [](QWidget* w, QObject* ctx) {
         QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textChanged, ctx, [] { ++gChanges; });
     }},
    {"multi-line", [] { return static_cast<QWidget*>(new QPlainTextEdit); },
     [](QWidget* w, const QString& t, int start, int len) {
         auto* e = static_cast<QPlainTextEdit*>(w);
         e->setPlainText(t);
         QTextCursor c = e->textCursor();
         // Moving to start and then, with KeepAnchor, to start plus length selects the range; a
         // zero length leaves a bare cursor, as in the single-line case.
         c.setPosition(start);
         c.setPosition(start + len, QTextCursor::KeepAnchor);
         e->setTextCursor(c);
     },
     [](QWidget* w) { return static_cast<QPlainTextEdit*>(w)->toPlainText(); },
     [](QWidget* w, const QString& item) {
         return EditFieldMenu::ContextualMenuAction(static_cast<QPlainTextEdit*>(w), item);
     },
     [](QWidget* w, QObject* ctx) {
         QObject::connect(static_cast<QPlainTextEdit*>(w), &QPlainTextEdit::textChanged, ctx, [] { ++gChanges; });
     }},
};

TEST(EditFieldMenu, OffersCutCopyPasteAndNothingElse)
{
    QMenu menu;
    EXPECT_TRUE(EditFieldMenu::Construct(&menu));
    QStringList items;
    for (QAction* a : menu.actions()) {
        items << a->text();
        // Every item is enabled and has no separator, shortcut or icon.
        EXPECT_TRUE(a->isEnabled());
        EXPECT_FALSE(a->isSeparator());
        EXPECT_TRUE(a->shortcut().isEmpty());
        EXPECT_TRUE(a->icon().isNull());
    }
    EXPECT_EQ(items, (QStringList{"Cut", "Copy", "Paste"}));
}

TEST(EditFieldMenu, ItemsActOnTheFieldAlike)
{
    // Empty selections make Cut and Copy do nothing and leave the clipboard alone; pasting an
    // empty clipboard over a selection changes nothing; an unknown item or one with the wrong case
    // does nothing but still returns true.
    struct Case {
        const char* item;
        int start, length;  // selection in "Hello World"
        const char* clipboardBefore;
        const char* textAfter;
        const char* clipboardAfter;
        bool changes;  // the field reports a change of its text
    } cases[] = {
        {"Cut", 2, 3, "old", "He World", "llo", true},
        {"Cut", 0, 11, "old", "", "Hello World", true},
        {"Cut", 4, 0, "old", "Hello World", "old", false},
        {"Copy", 6, 5, "old", "Hello World", "World", false},
        {"Copy", 3, 0, "old", "Hello World", "old", false},
        {"Paste", 6, 5, "Moon", "Hello Moon", "Moon", true},
        {"Paste", 0, 0, ">", ">Hello World", ">", true},
        {"Paste", 2, 2, "", "Hello World", "", false},
        {"Undo", 0, 5, "old", "Hello World", "old", false},
        {"cut", 0, 5, "old", "Hello World", "old", false},
    };
    QClipboard* clip = QApplication::clipboard();
    for (const FieldKind& kind : kKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(kind.name) + " " + c.item + " at " + std::to_string(c.start));
            std::unique_ptr<QWidget> field(kind.make());
            kind.setTextAndSelect(field.get(), QStringLiteral("Hello World"), c.start, c.length);
            clip->setText(QString::fromUtf8(c.clipboardBefore));
            // The counting connection ends with ctx at the end of each case.
            QObject ctx;
            gChanges = 0;
            kind.countChanges(field.get(), &ctx);
            EXPECT_TRUE(kind.act(field.get(), QString::fromUtf8(c.item)));
            EXPECT_EQ(kind.text(field.get()), QString::fromUtf8(c.textAfter));
            EXPECT_EQ(clip->text(), QString::fromUtf8(c.clipboardAfter));
            EXPECT_EQ(gChanges > 0, c.changes);
        }
    }
}

// A window with a label, a single-line field and a multi-line area, the
// two fields attached to the menu.
class MenuWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<platform::Window>();
        window->setContentSize(300, 200, false);
        label = new QLabel(QStringLiteral("Label"), window->body());
        label->setGeometry(10, 10, 100, 20);
        line = new QLineEdit(QStringLiteral("Hello World"), window->body());
        line->setGeometry(10, 40, 200, 20);
        area = new QPlainTextEdit(QStringLiteral("Hello World"), window->body());
        area->setGeometry(10, 70, 200, 60);
        // The menu is a child of the window, which owns it; only the two fields are attached.
        menu = new EditFieldMenu(window.get());
        menu->attach(line);
        menu->attach(area);
        window->show();
        // A known clipboard text shows whether an action touched the clipboard.
        QApplication::clipboard()->setText(QStringLiteral("clip"));
    }

    // Asks for the menu over a widget and chooses the item given (or none);
    // returns the items that were offered.
    QStringList rightClick(QWidget* over, const QString& choose)
    {
        QStringList offered;
        bool seen = false;
        // The popup may not be up yet when the timer fires, so pick arms itself again every 5 ms
        // until a QMenu is the active popup. It then records the items, highlights the chosen one
        // and presses Return, or Escape when none is chosen.
        std::function<void()> pick = [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) {
                QTimer::singleShot(5, pick);
                return;
            }
            seen = true;
            for (QAction* a : popup->actions())
                offered << a->text();
            for (QAction* a : popup->actions())
                if (a->text() == choose)
                    popup->setActiveAction(a);
            if (choose.isEmpty())
                QTest::keyClick(popup, Qt::Key_Escape);
            else
                QTest::keyClick(popup, Qt::Key_Return);
        };
        // The timer is armed before the event is sent because the popup is shown while sendEvent
        // runs; seen then tells whether a menu actually opened.
        QTimer::singleShot(0, pick);
        const QPoint at(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, over->mapToGlobal(at));
        QApplication::sendEvent(over, &event);
        EXPECT_TRUE(seen);
        return offered;
    }

    std::unique_ptr<platform::Window> window;
    QLabel* label = nullptr;
    QLineEdit* line = nullptr;
    QPlainTextEdit* area = nullptr;
    EditFieldMenu* menu = nullptr;
};

const QStringList kItems{"Cut", "Copy", "Paste"};

TEST_F(MenuWindow, SameMenuEverywhereButOnlyFieldsAct)
{
    // The label and the window body also get the full menu, but choosing an item there changes
    // neither field nor the clipboard.
    EXPECT_EQ(rightClick(label, "Paste"), kItems);
    EXPECT_EQ(rightClick(window->body(), "Cut"), kItems);
    EXPECT_EQ(line->text(), "Hello World");
    EXPECT_EQ(area->toPlainText(), "Hello World");
    EXPECT_EQ(QApplication::clipboard()->text(), "clip");

    line->selectAll();
    EXPECT_EQ(rightClick(line, "Paste"), kItems);
    EXPECT_EQ(line->text(), "clip");
    EXPECT_EQ(area->toPlainText(), "Hello World");

    area->selectAll();
    // The area's menu is asked for on its viewport, the widget in a QPlainTextEdit that receives
    // the mouse events.
    EXPECT_EQ(rightClick(area->viewport(), "Cut"), kItems);
    EXPECT_EQ(area->toPlainText(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "Hello World");
}

TEST_F(MenuWindow, DismissedMenuAndDisabledFieldChangeNothing)
{
    line->selectAll();
    EXPECT_EQ(rightClick(line, QString()), kItems);
    EXPECT_EQ(line->text(), "Hello World");

    // A disabled field still offers the full menu, but Paste leaves its text alone.
    line->setEnabled(false);
    EXPECT_EQ(rightClick(line, "Paste"), kItems);
    EXPECT_EQ(line->text(), "Hello World");
}

}  // namespace
