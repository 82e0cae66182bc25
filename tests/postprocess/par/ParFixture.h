#pragma once
// Shared set-up of the PAR window tests: the tool-run fixture on the PAR
// window, and PAR2 sets made by the real par2.

#include "postprocess/ToolRunFixture.h"

#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

class ParFixture : public ToolRunFixture<Par> {
protected:
    // The installed par2; empty when there is none.
    static QString realPar2() { return QStandardPaths::findExecutable(QStringLiteral("par2")); }

    // Files of random bytes (the same for the same seed) in the Downloads
    // folder, and a PAR2 set "<set>.par2" with two recovery volumes over
    // them, in blocks of 16 KB; percent: the recovery data against the set.
    // Returns the files' bytes by name.
    QHash<QString, QByteArray> makeSet(const QString& set, const QList<QPair<QString, int>>& files, int percent)
    {
        QHash<QString, QByteArray> bytes;
        QStringList args{QStringLiteral("create"), QStringLiteral("-q"), QStringLiteral("-q"),
                         QStringLiteral("-s16384"), QStringLiteral("-r%1").arg(percent), QStringLiteral("-n2"),
                         set + QStringLiteral(".par2")};
        QRandomGenerator random(static_cast<quint32>(qHash(set)));
        for (const auto& [name, size] : files) {
            QByteArray data(size, Qt::Uninitialized);
            for (char& c : data)
                c = static_cast<char>(random.bounded(256));
            writeFile(inDownloads(name), data);
            bytes.insert(name, data);
            args << name;
        }
        QProcess create;
        create.setWorkingDirectory(downloads);
        create.start(realPar2(), args);
        EXPECT_TRUE(create.waitForFinished(120000));
        EXPECT_EQ(create.exitCode(), 0);
        return bytes;
    }

    // Overwrites a few bytes of a file at a place.
    void damage(const QString& name, qint64 at)
    {
        QFile f(inDownloads(name));
        f.open(QIODevice::ReadWrite);
        f.seek(at);
        f.write("damaged!");
    }

    // Waits for the window's run to reach par2's verdict; the status then.
    QString verdictOf(Par* w)
    {
        if (!QTest::qWaitFor([&] { return !w->tPar->isActive(); }, 240000))
            return QStringLiteral("(no verdict)");
        return w->stStatus->text();
    }
};
