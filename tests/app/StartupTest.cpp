#include "app/Welcome.h"
#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"

#include <QFileInfo>
#include <gtest/gtest.h>

TEST(Startup, FirstStartCreatesFolderDatabaseAndWelcome)
{
    const QString path = startApp();
    EXPECT_EQ(path, appFolder() + "/Quorvane-64.sqlite");
    EXPECT_TRUE(dialogs().messages.isEmpty()) << dialogs().messages.join("|").toStdString();
    EXPECT_TRUE(QFileInfo(path).isFile());
    EXPECT_EQ(QFileInfo(appFolder()).permissions() & 0x0077, 0);
    EXPECT_TRUE(Welcome::isOpen());
    EXPECT_TRUE(Code::FirstRun);
}
