// The desktop's opener, as the program really calls it: a stand-in
// xdg-open on PATH answers with the exit status a desktop gives.
#include "platform/Desktop.h"

#include "support/Recorders.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

class DesktopOpener : public ::testing::Test {
protected:
    // PATH gets the test's bin folder in front, so the xdg-open written by opener is the one
    // found. The handler is cleared here, and TearDown puts back desktop() and the saved PATH.
    void SetUp() override
    {
        path_ = qgetenv("PATH");
        bin_ = testHome() + "/bin";
        QDir().mkpath(bin_);
        qputenv("PATH", (bin_ + ":").toLocal8Bit() + path_);
        platform::Desktop::setHandler(nullptr);
    }
    void TearDown() override
    {
        platform::Desktop::setHandler(&desktop());
        qputenv("PATH", path_);
    }
    // The script appends its first argument to the opened file in the test home before running
    // body, so each case can check what was passed. Only its owner may execute it.
    void opener(const QByteArray& body)
    {
        QFile f(bin_ + "/xdg-open");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho \"$1\" >> \"" + QFile::encodeName(testHome()) + "/opened\"\n" + body);
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QByteArray path_;
    QString bin_;
};

}  // namespace

TEST_F(DesktopOpener, AnOpenerThatFindsNoApplicationIsReportedLater)
{
    const struct {
        const char* name;
        QByteArray body;
        bool fails;
    } cases[] = {
        {"no application", "exit 3\n", true},
        {"the action failed", "exit 4\n", true},
        {"killed", "kill -9 $$\n", true},
        {"opened", "exit 0\n", false},
        {"an application that runs a while", "sleep 1\nexit 0\n", false},
    };
    const QString file = testHome() + "/report with space.txt";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(testHome() + "/opened");
        opener(c.body);
        bool failed = false;
        // The call returns true at once; a failing exit status or a kill is reported only later,
        // through the callback.
        ASSERT_TRUE(platform::Desktop::openFileReporting(file, [&] { failed = true; }));
        if (c.fails) {
            EXPECT_TRUE(waitUntil([&] { return failed; }));
        } else {
            // Long enough for the opener to end and be looked at.
            EXPECT_TRUE(waitUntil([&] { return QFile::exists(testHome() + "/opened"); }));
            // The sleeping opener runs about a second, so 1800 ms lets it end before failed is
            // checked; 800 ms covers the quick one.
            runEventsFor(c.body.contains("sleep") ? 1800 : 800);
            EXPECT_FALSE(failed);
        }
        QFile opened(testHome() + "/opened");
        ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
        // The whole path, space included, must arrive as the single first argument.
        EXPECT_EQ(opened.readAll(), QFile::encodeName(file) + "\n");
    }
}
