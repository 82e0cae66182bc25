#pragma once
// The queue fixture with the Hold window and the Downloader beside it.

#include "config/settings/Printers.h"
#include "download/window/Downloader.h"
#include "hold/Hold.h"
#include "queue/QueueFixture.h"

#include <QPushButton>

class HoldTest : public QueueTest {
protected:
    void TearDown() override
    {
        if (Hold::isOpen())
            delete Hold::existing();
        if (Downloader::isOpen())
            delete Downloader::existing();
        QueueTest::TearDown();
    }

    // A held file, as Move From Queue leaves it.
    qint64 addHeld(qint64 nzbId, const QString& filename, qint64 totalParts = 1,
                   const QString& groups = QStringLiteral("alt.binaries.test"))
    {
        conn.exec(QStringLiteral("Insert into Hold (NZBID, Filename, TotalParts, Ext, Parts, Groups, Subject, "
                                 "TotalBytes) values (?, ?, ?, '', '', ?, ?, 0)"),
                  {nzbId, filename, totalParts, groups, filename});
        return conn.lastInsertId();
    }

    static Hold* hold() { return Hold::instance(); }
    static QueueList* holdList() { return hold()->List; }

    // The Downloader's Start button: disabled while a download runs.
    static void setStartEnabled(bool on) { Downloader::instance()->pbStart->setEnabled(on); }

    static QStringList holdNames()
    {
        QStringList names;
        for (int r = 0; r < holdList()->rowCount(); ++r)
            names << holdList()->cell(r, 0);
        return names;
    }

    // One column of a table in ID order, as text.
    QStringList column(const QString& table, const QString& name)
    {
        QStringList out;
        for (const db::Row& r : conn.query(QStringLiteral("Select %1 from %2 order by ID").arg(name, table)))
            out << r.value(0).toString();
        return out;
    }
    qint64 count(const QString& table)
    {
        return conn.first(QStringLiteral("Select count(*) as n from %1").arg(table)).integer(QStringLiteral("n"));
    }
};
