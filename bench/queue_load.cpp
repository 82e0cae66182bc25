// Times the queue's load of a large queue and one feeder tick that stacks a
// file of many missing parts. Prints the figures; run from any folder.
// The part files carry real heads, as a run saves them: every load, the
// first of the process as well as a reload, reads each queued file's part
// files' heads.
//
//   bench_queue_load [files=10000] [partFiles=100000] [missingParts=10000]

#include "BenchSupport.h"
#include "core/Code.h"
#include "db/Database.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "queue/Queue.h"
#include "queue/QueueList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString partList(const QString& prefix, int count)
{
    QStringList entries;
    entries.reserve(count);
    for (int p = 1; p <= count; ++p)
        entries << QStringLiteral("%1-384000-%2.%1@news.example").arg(p).arg(prefix);
    return entries.join(QLatin1Char('\t'));
}

// A part file as a download saves it: the server's whole reply, status
// line and headers first, then a body longer than the head the load reads.
void writePart(const QString& path, const QString& name, int number, int total, const QByteArray& body)
{
    const QByteArray id = QStringLiteral("%1.%2@news.example").arg(name).arg(number).toUtf8();
    QByteArray text = "220 0 <" + id + "> article\r\n"
                      "Path: news.example!not-for-mail\r\n"
                      "From: Poster <poster@example.com>\r\n"
                      "Newsgroups: alt.binaries.test\r\n"
                      "Subject: [" + QByteArray::number(number) + "/" + QByteArray::number(total) + "] - \""
                      + name.toUtf8() + "\" yEnc (" + QByteArray::number(number) + "/" + QByteArray::number(total) + ")\r\n"
                      "Date: Sun, 01 Dec 2024 12:00:00 +0000\r\n"
                      "Lines: 3000\r\n"
                      "Bytes: 396000\r\n"
                      "Organization: Example\r\n"
                      "Message-ID: <" + id + ">\r\n"
                      "X-Received-Bytes: 396512\r\n"
                      "\r\n"
                      "=ybegin part=" + QByteArray::number(number) + " total=" + QByteArray::number(total)
                      + " line=128 size=3840000 name=" + name.toUtf8() + "\r\n";
    text += body;
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text) != text.size())
        throw std::runtime_error("can't write a part file");
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int partFiles = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int missing = argc > 3 ? std::atoi(argv[3]) : 10000;
    const int partsPerFile = std::max(1, partFiles / std::max(1, files));

    // Read into the settings row that the new database is seeded with.
    Code::ColWidthsQueue = QStringLiteral("258,47,72,77,47,53,200,200");
    Code::CRLF = QStringLiteral("\r\n");
    const bench::DataFolder home;

    std::printf("building %d queued files with %d part files (%d parts each) ...\n", files, partFiles, partsPerFile);
    {
        db::Database conn;
        conn.open(Code::fGlobalDB);
        db::Transaction t(conn);
        conn.exec(QStringLiteral("Insert into NZB (Name, ExpectedBytes) values ('big.nzb', 0)"));
        const qint64 nzb = conn.lastInsertId();
        auto insert = conn.prepare(QStringLiteral(
            "Insert into NZBFiles (NZBID, Filename, TotalParts, Parts, Groups, TotalBytes, TheOrder) "
            "values (?, ?, ?, ?, 'alt.binaries.test', ?, ?)"));
        QByteArray body;
        for (int line = 0; line < 96; ++line)  // past the bytes read for a head
            body += QByteArray(128, 'x') + "\r\n";
        for (int f = 0; f < files; ++f) {
            const QString name = QStringLiteral("Release.Name.2024.part%1.rar").arg(f, 5, 10, QLatin1Char('0'));
            insert->reset();
            insert->bindAll({nzb, name, partsPerFile, partList(name, partsPerFile), 384000.0 * partsPerFile, f});
            insert->step();
            for (int p = 1; p <= partsPerFile; ++p)
                writePart(Code::fParts.get() + QLatin1Char('/') + name + QStringLiteral("-p%1.txt").arg(p, 5, 10, QLatin1Char('0')),
                          name, p, partsPerFile, body);
        }
        // The file whose parts are all missing, last in the queue.
        insert->reset();
        insert->bindAll({nzb, QStringLiteral("Missing.Parts.bin"), missing, partList(QStringLiteral("m"), missing),
                         384000.0 * missing, files});
        insert->step();
        t.commit();
    }

    // Written out before the timing starts. Their pages stay in memory, as
    // after a run; a load after a reboot is timed last, on its own.
    ::sync();

    double first = 0;
    std::vector<double> open, reload, tick;
    for (int round = 0; round < 6; ++round) {
        QElapsedTimer timer;
        timer.start();
        Queue* q = Queue::instance();  // opening loads the list
        if (round == 0)
            first = timer.nsecsElapsed() / 1e6;
        else
            open.push_back(timer.nsecsElapsed() / 1e6);
        if (q->List->rowCount() != files + 1 || q->DecodeStack.size() != static_cast<size_t>(files)) {
            std::fprintf(stderr, "unexpected load: %d rows, %zu on the decode list\n", q->List->rowCount(),
                         q->DecodeStack.size());
            return 1;
        }
        timer.restart();
        q->Load();  // a reload: nothing is queued twice
        reload.push_back(timer.nsecsElapsed() / 1e6);

        Code::aStack.clear();
        Code::aActiveParts.clear();
        Code::StopFlag = false;
        q->StartFeeder();
        Code::FeedListPointer = files;  // the row of the missing parts
        timer.restart();
        q->tFeed_Action();
        tick.push_back(timer.nsecsElapsed() / 1e6);
        if (Code::aStack.size() != static_cast<size_t>(missing)) {
            std::fprintf(stderr, "unexpected tick: %zu parts stacked\n", Code::aStack.size());
            return 1;
        }
        delete q;
    }

    // The part files' pages dropped from memory, as a start after a reboot
    // finds them (the folder's own entries may stay).
    for (int f = 0; f < files; ++f) {
        const QString name = QStringLiteral("Release.Name.2024.part%1.rar").arg(f, 5, 10, QLatin1Char('0'));
        for (int p = 1; p <= partsPerFile; ++p) {
            const QByteArray path = QFile::encodeName(Code::fParts.get() + QLatin1Char('/') + name
                                                      + QStringLiteral("-p%1.txt").arg(p, 5, 10, QLatin1Char('0')));
            const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
                ::close(fd);
            }
        }
    }
    QElapsedTimer coldTimer;
    coldTimer.start();
    Queue* coldQueue = Queue::instance();
    const double cold = coldTimer.nsecsElapsed() / 1e6;
    delete coldQueue;

    std::printf("first load of the process:               %.1f ms (target < 1000 ms)\n", first);
    std::printf("open and load (%d files, %d part files): median %.1f ms, best %.1f ms (target < 1000 ms)\n", files,
                partFiles, median(open), *std::min_element(open.begin(), open.end()));
    std::printf("reload of the same queue:                median %.1f ms, best %.1f ms (target < 1000 ms)\n",
                median(reload), *std::min_element(reload.begin(), reload.end()));
    std::printf("load, part files out of the page cache:  %.1f ms\n", cold);
    std::printf("feeder tick stacking %d missing parts:  median %.1f ms, best %.1f ms (target < 50 ms)\n", missing,
                median(tick), *std::min_element(tick.begin(), tick.end()));
    return 0;
}
