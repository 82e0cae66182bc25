// A finished PAR2 index file records the members of its set once.

#include "queue/Queue.h"

#include "core/Par2Reader.h"
#include "platform/Guard.h"

#include <QFileInfo>

void Queue::ParsePar2(const QString& indexFile)
{
    platform::guard(QStringLiteral("Queue.ParsePar2"), [&] {
        const QString name = QFileInfo(indexFile).fileName();
        const db::Row set = db.first(QStringLiteral("Select ID From PAR2 where Filename=?"), {name});
        // Members are recorded only for a set already known by its file name that has no PAR2Files
        // rows yet, so a second call adds nothing.
        if (set.columnCount() == 0)
            return;
        const qint64 setID = set.integer(QStringLiteral("ID"));
        const db::Row count = db.first(QStringLiteral("Select count(*) as x from PAR2Files where PAR2ID=?"), {setID});
        if (count.integer(QStringLiteral("x")) != 0)
            return;
        QStringList names;
        QStringList values;
        // Names and values are paired by index; a name with no matching value gets an empty hash
        // through value(i).
        Code::ExtractFilesFromPAR2(indexFile, names, values);

        db::Transaction t(db);
        for (qsizetype i = 0; i < names.size(); ++i)
            db.exec(QStringLiteral("Insert into PAR2Files (PAR2ID, Filename, MD5hash16) values (?, ?, ?)"),
                    {setID, names[i], values.value(i)});
        // The set's recovery volumes in the queue: base.volNN+MM.par2.
        const qsizetype par2 = name.indexOf(QLatin1String(".par2"), 0, Qt::CaseInsensitive);
        // The base is the name before its first .par2, ignoring case: movie.par2 gives movie. With
        // no .par2 it is empty, and the pattern matches every queued file.
        const QString base = par2 < 0 ? QString() : name.left(par2);
        const db::Rows queued =
            db.query(QStringLiteral("Select Filename from NZBFiles where Filename like ?"), {base + QLatin1Char('%')});
        for (const db::Row& row : queued) {
            const QString file = row.text(QStringLiteral("Filename"));
            const qsizetype vol = file.indexOf(QLatin1String(".vol"), 0, Qt::CaseInsensitive);
            // A queued file counts when it has .vol, ends in .par2 and its text before the first
            // .vol equals the base, ignoring case: movie.vol03+04.par2 gives movie.
            if (vol < 0 || file.right(5).compare(QLatin1String(".par2"), Qt::CaseInsensitive) != 0
                || file.left(vol).compare(base, Qt::CaseInsensitive) != 0)
                continue;
            db.exec(QStringLiteral("Insert into PAR2Files (PAR2ID, Filename) values (?, ?)"), {setID, file});
        }
        t.commit();
    });
}
