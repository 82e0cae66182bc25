/*
 * Helpers for the import tests. They build NZB XML text from raw byte pieces, write it into a
 * temporary folder, and read or change the global database around an import. The builders nest:
 * SimpleFile makes one File element, and Nzb wraps any number of them in a document. FileRows,
 * Count and Exec each open their own connection to Code::fGlobalDB, so they see only what the
 * import has committed. ResetRequests clears the Code flags that the window's timer acts on.
 */
#pragma once
// Small NZB documents and queue readers for the import tests.

#include "core/Code.h"
#include "db/Database.h"
#include "support/AppFixture.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace nzbfix {

struct Segment {
    // Raw bytes placed into the XML without escaping, so a test can pass entities or broken markup
    // on purpose.
    QByteArray number, bytes, id;
};

// One <file> element; subject and children are written as given (raw XML).
inline QByteArray File(const QByteArray& subject, const QByteArray& groups, const std::vector<Segment>& segments)
{
    // The subject goes into the attribute unescaped, so callers write entities such as &quot;
    // themselves.
    QByteArray x = "<file poster=\"p@example.invalid\" date=\"1\" subject=\"" + subject + "\">";
    x += "<groups>" + groups + "</groups><segments>";
    for (const Segment& s : segments)
        x += "<segment bytes=\"" + s.bytes + "\" number=\"" + s.number + "\">" + s.id + "</segment>";
    x += "</segments></file>\n";
    return x;
}

inline QByteArray Group(const QByteArray& name) { return "<group>" + name + "</group>"; }

// A whole document in the usual namespace around the given file elements.
inline QByteArray Nzb(const QByteArray& files)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
           "<!-- made by a test -->\n"
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
           "<head><meta type=\"title\">t</meta></head>\n" +
           files + "</nzb>\n";
}

// A file named subject.rar-like with n segments of 100 bytes.
inline QByteArray SimpleFile(const QByteArray& name, int n = 1)
{
    std::vector<Segment> segs;
    for (int i = 1; i <= n; ++i)
        segs.push_back({QByteArray::number(i), "100", name + "." + QByteArray::number(i) + "@x"});
    // For example, SimpleFile("x.rar", 2) gives the subject post &quot;x.rar&quot; yEnc (1/2), the
    // group alt.test and two 100-byte segments.
    return File("post &quot;" + name + "&quot; yEnc (1/" + QByteArray::number(n) + ")", Group("alt.test"), segs);
}

inline QString Write(const QTemporaryDir& dir, const QString& name, const QByteArray& content)
{
    const QString path = dir.path() + QStringLiteral("/") + name;
    QFile f(path);
    // A failed open only records a test failure. The write is still attempted and the path is
    // returned.
    if (!f.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << path.toStdString();
    f.write(content);
    return path;
}

struct FileRow {
    qint64 id, nzbId, totalParts, order;
    QString filename, ext, parts, groups, subject, md5;
    double totalBytes;
};

inline std::vector<FileRow> FileRows()
{
    db::Database db;
    EXPECT_TRUE(db.open(Code::fGlobalDB));
    std::vector<FileRow> out;
    // Ordered by TheOrder, so the rows come back in queue order.
    for (const db::Row& r : db.query(QStringLiteral(
             "Select ID, NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, TotalBytes, TheOrder, MD5hash16 "
             "from NZBFiles order by TheOrder")))
        out.push_back({r.integer("ID"), r.integer("NZBID"), r.integer("TotalParts"), r.integer("TheOrder"),
                       r.text("Filename"), r.text("Ext"), r.text("Parts"), r.text("Groups"), r.text("Subject"),
                       r.text("MD5hash16"), r.number("TotalBytes")});
    return out;
}

inline qint64 Count(const QString& table)
{
    db::Database db;
    EXPECT_TRUE(db.open(Code::fGlobalDB));
    // The table name is joined into the SQL as given, so only fixed names should be passed.
    return db.first(QStringLiteral("Select count(*) as n from ") + table).integer(QStringLiteral("n"));
}

inline void Exec(const QString& sql)
{
    db::Database db;
    // ASSERT in a void helper ends only this helper, not the calling test.
    ASSERT_TRUE(db.open(Code::fGlobalDB));
    ASSERT_TRUE(db.exec(sql)) << db.error().toStdString();
}

inline void ResetRequests()
{
    Code::ImportNzbDisable = false;
    Code::ImportNZBClose = false;
    // Zero, the value a test expects when the timer has not changed the list selection.
    Code::ImportNzbChangeListIndex = 0;
    Code::QueueDisable = false;
    Code::QueueLoad = false;
    Code::QueueEnable = false;
}

}  // namespace nzbfix
