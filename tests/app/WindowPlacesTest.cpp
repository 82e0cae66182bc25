// Every window that remembers where it stood comes back there: what it
// saves is what it restores, frame or inside, so that it does not creep
// across the screen from one opening to the next.
#include "app/App.h"
#include "check/CheckFiles.h"
#include "core/Code.h"
#include "decode/Decoder.h"
#include "download/window/Downloader.h"
#include "download/window/Stats.h"
#include "hold/Hold.h"
#include "postprocess/jobs/ParJob.h"
#include "postprocess/jobs/RarJob.h"
#include "postprocess/move/MoveJob.h"
#include "postprocess/par/Par.h"
#include "postprocess/rar/Rar.h"
#include "platform/Window.h"
#include "queue/Queue.h"
#include "support/AppFixture.h"

#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

void PrintTo(const QRect& r, std::ostream* os)
{
    *os << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
}

namespace {

void settle()
{
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

Decoder* firstDecoder()
{
    App::instance()->OpenDecoders();
    return Code::Decoders.empty() ? nullptr : Code::Decoders.front();
}

}  // namespace

TEST(WindowPlaces, AWindowReopensWhereItWasClosed)
{
    // A screen on which every one of them fits where it is put.
    platform::setScreenArea(QRect(0, 0, 1366, 768));
    startApp();
    const std::pair<const char*, std::function<QWidget*()>> windows[] = {
        {"Stats", [] { return Stats::instance(); }},
        {"Queue", [] { return Queue::instance(); }},
        {"Downloader", [] { return Downloader::instance(); }},
        {"Hold", [] { return Hold::instance(); }},
        {"CheckFiles", [] { return CheckFiles::instance(); }},
        {"Par", [] { return Par::instance(); }},
        {"Rar", [] { return Rar::instance(); }},
        {"MoveJob", [] { return MoveJob::instance(); }},
        {"ParJob", [] { return ParJob::instance(); }},
        {"RarJob", [] { return RarJob::instance(); }},
        {"Decoder", [] { return firstDecoder(); }},
    };
    for (const auto& [name, open] : windows) {
        QWidget* w = open();
        ASSERT_NE(w, nullptr) << name;
        w->show();
        settle();
        w->move(130, 140);
        settle();
        const QRect placed = w->geometry();
        const QRect frame = w->frameGeometry();
        for (int round = 0; round < 2; ++round) {
            w->close();
            settle();
            w = open();
            w->show();
            settle();
            EXPECT_EQ(w->geometry(), placed) << name << " round " << round;
            EXPECT_EQ(w->frameGeometry(), frame) << name << " round " << round;
        }
        w->close();
        settle();
    }
}
