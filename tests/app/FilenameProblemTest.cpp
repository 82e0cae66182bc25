#include "app/Notices.h"
#include "core/Code.h"
#include "support/AppFixture.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

TEST(FilenameProblem, OpensTheReportOrSaysWhereToLook)
{
    startApp();
    FilenameProblem* w = FilenameProblem::instance();
    EXPECT_EQ(w->windowTitle(), "Filename Problem");
    EXPECT_EQ(w->width(), 436);
    EXPECT_TRUE(w->StaticText1->text().contains("The file is named: FileNameProblems.txt."));

    // Missing report, a desktop that refuses it, or an opener that finds
    // no application afterwards: the message names the folder it lies in.
    const QString report = Code::AppDataFolder + "/FileNameProblems.txt";
    const QString where = "Couldn't open file. Try looking in " + Code::AppDataFolder + ".";
    w->pbOpen->click();
    EXPECT_EQ(dialogs().messages, QStringList{where});
    EXPECT_TRUE(FilenameProblem::isOpen());

    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    dialogs().clear();
    desktop().clear();
    desktop().refuseFiles = true;
    w->pbOpen->click();
    EXPECT_EQ(desktop().files, QStringList{report});
    EXPECT_EQ(dialogs().messages, QStringList{where});

    dialogs().clear();
    desktop().clear();
    w->pbOpen->click();
    EXPECT_TRUE(dialogs().messages.isEmpty());
    ASSERT_EQ(desktop().laterFailures.size(), 1u);
    desktop().laterFailures[0]();
    EXPECT_EQ(dialogs().messages, QStringList{where});

    // Opened: nothing more to say.
    dialogs().clear();
    desktop().clear();
    w->pbOpen->click();
    w->pbOpen->click();
    EXPECT_EQ(desktop().files, (QStringList{report, report}));
    EXPECT_TRUE(dialogs().messages.isEmpty());

    desktop().clear();
    w->pbMoreInfo->click();
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].contains("source=Quorvane"));

    // Asking again brings up the same notice.
    EXPECT_EQ(FilenameProblem::instance(), w);
}
