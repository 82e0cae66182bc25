// A single window is handed out only once its constructor has finished:
// the messages of its opening (and of the windows its opening makes) wait
// until it is made, so that no event run by a message box meets it half-
// made, and asking for it inside its own making never makes a second one.
#include "platform/SingleWindow.h"
#include "platform/Window.h"
#include "support/Recorders.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

template <class W>
int countOf()
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<W*>(w))
            ++n;
    return n;
}

// Opens with a message; its opening makes an Inner, which opens with one.
class Inner : public platform::Window, public platform::SingleWindow<Inner> {
public:
    Inner()
    {
        platform::Dialogs::message(QStringLiteral("inner"));
        made = true;
    }
    bool made = false;
};

class Outer : public platform::Window, public platform::SingleWindow<Outer> {
public:
    Outer()
    {
        platform::Dialogs::message(QStringLiteral("outer 1"));
        inner = Inner::instance();
        platform::Dialogs::message(QStringLiteral("outer 2"));
        made = true;
    }
    Inner* inner;
    bool made = false;
};

// Asks for itself while it is being made.
class AsksForItself : public platform::Window, public platform::SingleWindow<AsksForItself> {
public:
    AsksForItself()
    {
        try {
            AsksForItself::instance();
        } catch (const std::logic_error&) {
            refused = true;
        }
    }
    bool refused = false;
};

// Another window's event, run while each message box is up: it asks for
// both windows.
class AskingRecorder : public DialogRecorder {
public:
    void message(const QString& text, const QString& title) override
    {
        DialogRecorder::message(text, title);
        Outer* o = Outer::instance();
        Inner* i = Inner::instance();
        allMade = allMade && o->made && i->made && o->inner == i;
    }
    bool allMade = true;
};

}  // namespace

TEST(SingleWindow, OpeningMessagesWaitUntilEveryWindowBeingMadeIsMade)
{
    AskingRecorder asking;
    platform::Dialogs::setHandler(&asking);
    Outer* outer = Outer::instance();
    platform::Dialogs::setHandler(&dialogs());

    EXPECT_EQ(asking.messages, QStringList({"outer 1", "inner", "outer 2"}));
    EXPECT_TRUE(asking.allMade);
    EXPECT_EQ(countOf<Outer>(), 1);
    EXPECT_EQ(countOf<Inner>(), 1);
    EXPECT_EQ(Outer::instance(), outer);
    EXPECT_EQ(Inner::instance(), outer->inner);

    // Outside any making, a message is shown at once.
    platform::Dialogs::message(QStringLiteral("later"));
    EXPECT_EQ(dialogs().messages, QStringList({"later"}));
    delete outer->inner;
    delete outer;
}

TEST(SingleWindow, AskingForItInsideItsOwnMakingIsRefusedAndMakesNoSecond)
{
    AsksForItself* w = AsksForItself::instance();
    EXPECT_TRUE(w->refused);
    EXPECT_EQ(countOf<AsksForItself>(), 1);
    EXPECT_EQ(AsksForItself::instance(), w);
    delete w;
}
