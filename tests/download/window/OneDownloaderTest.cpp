// There is never more than one Downloader window: windows that only redraw
// an open one never make one, and those that ask for it bring it up.
#include "download/DownloadFixture.h"

#include "app/App.h"
#include "config/servers/Servers.h"
#include "download/window/Stats.h"
#include "hold/Hold.h"

#include <QApplication>
#include <QEvent>

#include <functional>
#include <utility>

namespace {

// Counts the Downloader windows that are actually alive among the top-level widgets, so a test
// does not have to trust the singleton accessor.
std::vector<Downloader*> downloaders()
{
    std::vector<Downloader*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<Downloader*>(w))
            out.push_back(d);
    return out;
}

// A window's activation changing, as the platform reports it.
void activationChange(QWidget* w)
{
    // sendEvent delivers the event synchronously, so whatever the window does on activation has
    // run before this returns.
    QEvent e(QEvent::ActivationChange);
    QCoreApplication::sendEvent(w, &e);
}

// Runs an action while the first message box is up, and records the
// messages.
class MessageHook : public DialogRecorder {
public:
    std::function<void()> during;
    void message(const QString& text, const QString& title) override
    {
        DialogRecorder::message(text, title);
        // std::exchange clears during before the action runs. The action therefore fires on the
        // first message only, and a message the action itself raises is recorded but triggers
        // nothing.
        if (const std::function<void()> action = std::exchange(during, nullptr))
            action();
    }
};

class OneDownloader : public DownloadTest {
protected:
    void TearDown() override
    {
        // Puts back the fixture's recorder and the real database path whatever a test left set; a
        // test's hook is a local that is gone by now.
        platform::Dialogs::setHandler(&dialogs());
        Code::fGlobalDB = database;
        // Deletes each window these tests can bring up, then every Downloader; deleting a null
        // existing() does nothing.
        for (QWidget* w : {static_cast<QWidget*>(Stats::existing()), static_cast<QWidget*>(Hold::existing()),
                           static_cast<QWidget*>(Servers::existing())})
            delete w;
        for (Downloader* d : downloaders())
            delete d;
        DownloadTest::TearDown();
    }
    // Captured when the fixture is built, before any test points Code::fGlobalDB elsewhere, so the
    // loop and TearDown can restore it.
    QString database = Code::fGlobalDB;
};

}  // namespace

TEST_F(OneDownloader, OtherWindowsEventsDuringItsOpeningMessageMakeNoSecondWindow)
{
    Queue* q = queue();
    Hold* hold = Hold::instance();
    Servers* servers = Servers::instance();
    const std::vector<std::pair<const char*, std::function<void()>>> events = {
        {"the Servers window", [&] { activationChange(servers); }},
        {"the Queue window", [&] { activationChange(q); }},
        {"the Hold window", [&] { activationChange(hold); }},
        {"the application", [] { App::instance()->Event_Deactivate(); }},
        {"a window asking for it", [] { Downloader::instance()->Refresh(); }},
    };
    for (const auto& [who, event] : events) {
        for (Downloader* d : downloaders())  // the queue's load brought one up
            delete d;
        MessageHook hook;
        bool madeFirst = false;  // the message waits until the window is made
        // The event is copied into the hook; madeFirst records whether the window already existed
        // when its own opening message came up.
        hook.during = [&, event = event] {
            madeFirst = Downloader::isOpen();
            event();
        };
        platform::Dialogs::setHandler(&hook);
        // A database path that does not exist makes the Downloader's opening show its database
        // message, and that message is where the hook runs the event.
        Code::fGlobalDB = database + ".missing";  // the opening's database message
        Downloader* d = Downloader::instance();
        Code::fGlobalDB = database;
        platform::Dialogs::setHandler(&dialogs());
        EXPECT_EQ(hook.messages.join("|").toStdString(), "Can't open Quorvane-64.sqlite database file.") << who;
        EXPECT_TRUE(madeFirst) << who;
        // Exactly one Downloader must exist after the event, and instance() must still return it.
        EXPECT_EQ(downloaders(), std::vector<Downloader*>{d}) << who;
        EXPECT_EQ(Downloader::instance(), d) << who;
        delete d;
    }
}

TEST_F(OneDownloader, WindowsThatAskForItBringItUp)
{
    // A queued file with one segment gives the queue something to load.
    addFile(addNzb("n.nzb"), "a.rar", segments(1, "a"));
    const std::vector<std::pair<const char*, std::function<void()>>> askers = {
        {"the Stats window", [] { Stats::instance(); }},
        {"a load of the queue", [] { queue()->Load(); }},
        {"the Hold window's move", [] { Hold::instance()->pbMoveToQueue_Action(); }},
    };
    // Any Downloader that creating the queue brings up is deleted by the first round's loop.
    queue();
    for (const auto& [who, ask] : askers) {
        for (Downloader* d : downloaders())
            delete d;
        ask();
        const std::vector<Downloader*> made = downloaders();
        // ASSERT stops the round before front() could be read from an empty vector.
        ASSERT_EQ(made.size(), 1u) << who;
        EXPECT_TRUE(made.front()->isVisible()) << who;
        EXPECT_TRUE(Downloader::isOpen()) << who;
    }
}
