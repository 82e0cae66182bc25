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

    // Missing report: a message, the notice stays.
    w->pbOpen->click();
    EXPECT_EQ(dialogs().messages, QStringList{"Couldn't open file. Try looking in your Quorvane folder on your desktop."});
    EXPECT_TRUE(FilenameProblem::isOpen());

    const QString report = Code::AppDataFolder + "/FileNameProblems.txt";
    QFile f(report);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    desktop().clear();
    w->pbOpen->click();
    w->pbOpen->click();
    EXPECT_EQ(desktop().files, (QStringList{report, report}));

    desktop().clear();
    w->pbMoreInfo->click();
    ASSERT_EQ(desktop().urls.size(), 1);
    EXPECT_TRUE(desktop().urls[0].contains("source=Quorvane"));

    // Asking again brings up the same notice.
    EXPECT_EQ(FilenameProblem::instance(), w);
}
