/*
 * Tests Code::NewsServerFromRow, which turns a server row into a new NewsServer. serverRow builds
 * the row with a literal SELECT on an in-memory SQLite database, so no table is needed, and binds
 * SetGroup as a parameter.
 */
#include "core/ServerRecord.h"

#include "core/Code.h"
#include "db/Database.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

db::Row serverRow(const QString& setGroup)
{
    db::Database conn;
    if (!conn.open(QStringLiteral(":memory:"), true, false))
        throw std::runtime_error("no database");
    return conn.first(QStringLiteral("Select 7 as ID, 'Alpha' as Name, 'news.example' as URL, 563 as Port, "
                                     "'v2 or 3' as SSL, 'me' as Username, 'pw' as Password, ? as SetGroup"),
                      {setGroup});
}

}  // namespace

TEST(NewsServerFromRow, ReadsTheRowIntoAFreshConnection)
{
    // Stored fields are copied, the SSL text goes through SSLStringToCode, and the object starts
    // Active, unlike a default NewsServer, which is not.
    const NewsServerPtr s = Code::NewsServerFromRow(serverRow(QStringLiteral("y")), Qt::CaseSensitive);
    EXPECT_EQ(s->ID, 7);
    EXPECT_EQ(s->Name, "Alpha");
    EXPECT_EQ(s->URL, "news.example");
    EXPECT_EQ(s->Port, 563);
    EXPECT_EQ(s->SSL, Code::SSLStringToCode(QStringLiteral("v2 or 3")));
    EXPECT_EQ(s->Username, "me");
    EXPECT_EQ(s->Password, "pw");
    EXPECT_EQ(s->State, "Created");
    EXPECT_TRUE(s->Active);
    EXPECT_FALSE(s->Connected || s->Stalled);
    EXPECT_TRUE(s->aStack.empty());
}

// The check window takes only "y"; the download window also "Y".
TEST(NewsServerFromRow, SetGroupComparesAsTheCallerAsks)
{
    struct Case {
        const char* text;
        bool sensitive;
        bool insensitive;
    };
    // Only exact "y" passes the case-sensitive test, "Y" only the insensitive one; empty, "n" and
    // "yes" give false in both.
    for (const Case& c : {Case{"y", true, true}, Case{"Y", false, true}, Case{"n", false, false},
                          Case{"", false, false}, Case{"yes", false, false}}) {
        const db::Row row = serverRow(QString::fromLatin1(c.text));
        EXPECT_EQ(Code::NewsServerFromRow(row, Qt::CaseSensitive)->SetGroup, c.sensitive) << c.text;
        EXPECT_EQ(Code::NewsServerFromRow(row, Qt::CaseInsensitive)->SetGroup, c.insensitive) << c.text;
    }
}
