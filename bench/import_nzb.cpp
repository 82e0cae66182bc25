// Times the import of one large NZB file: parse, naming and database
// writes together, as the import window's worker does them.
//
//   bench_import_nzb [files [segments-per-file [runs]]]
//   bench_import_nzb queue [files [segments-per-file [runs]]]
//
// Defaults: 1,000 posted files of 100 segments each (100,000 segments),
// three runs, each into a fresh queue. Prints the time of each run, the
// best and the peak resident memory of the process.
//
// "queue" compares an import into an empty queue with the same import into
// a queue that already holds as many other files: the duplicate-name check
// must not make the import slow down with the queue. Without a file count
// it measures 4,000 and 20,000 files of 40 segments each, best of five
// and of two runs.

#include "BenchSupport.h"
#include "core/FileTypes.h"
#include "core/Code.h"
#include "db/Database.h"
#include "import/NZBParse.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An NZB file as posting tools write them: the usual namespace, a head,
// a comment, subjects with entities and a yEnc counter, segments of about
// 750 KB with long message-ids.
QByteArray GenerateNzb(int files, int segments, const QByteArray& set = "bench.set")
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(files) * segments * 120 + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
           "<!-- generated for the import benchmark -->\n"
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
           " <head><meta type=\"title\">Bench &amp; Set</meta></head>\n";
    for (int f = 1; f <= files; ++f) {
        const QByteArray name = set + ".part" + QByteArray::number(f).rightJustified(4, '0') + ".rar";
        out += " <file poster=\"poster@example.invalid (Poster)\" date=\"1700000000\" subject=\"Bench &amp; Set [";
        out += QByteArray::number(f) + "/" + QByteArray::number(files) + "] - &quot;" + name + "&quot; yEnc (1/" +
               QByteArray::number(segments) + ")\">\n";
        out += "  <groups>\n   <group>alt.binaries.test</group>\n   <group>alt.binaries.misc</group>\n  </groups>\n";
        out += "  <segments>\n";
        for (int s = 1; s <= segments; ++s) {
            out += "   <segment bytes=\"" + QByteArray::number(768000 + (s * 37) % 1000) + "\" number=\"" +
                   QByteArray::number(s) + "\">part" + QByteArray::number(s) + "of" + QByteArray::number(segments) +
                   "." + QByteArray::number(f * 100000 + s, 16) + "$" + set + "@news.example.invalid</segment>\n";
        }
        out += "  </segments>\n </file>\n";
    }
    out += "</nzb>\n";
    return out;
}

long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void EmptyQueue()
{
    db::Database db;
    if (!db.open(Code::fGlobalDB))
        return;
    db.exec(QStringLiteral("Delete from NZBFiles; Delete from NZB; Delete from PAR2; Update Unknown Set Counter=0"));
    // Without the freed pages: every run grows the file by the same amount.
    db.exec(QStringLiteral("VACUUM"));
}

// Writes the log of earlier steps into the database file, so that a timed
// run does not pay for the writes of the step before it.
void Checkpoint()
{
    db::Database db;
    if (db.open(Code::fGlobalDB))
        db.exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
}

qint64 QueuedFiles()
{
    db::Database db;
    if (!db.open(Code::fGlobalDB))
        return -1;
    return db.first(QStringLiteral("Select count(*) as n from NZBFiles")).integer(QStringLiteral("n"));
}

// One run of the import worker over the NZB file of `files` posted files;
// the seconds it took. An import that does not complete, or queues another
// number of files, ends the benchmark with an error.
double Import(const QString& nzb, int files, bool print, int run)
{
    int reports = 0;
    NZBParse::Hooks hooks;
    hooks.UpdateUI = [&reports](const QString&, qint64) { ++reports; };
    hooks.Message = [](const QString& text) { std::printf("message: %s\n", qPrintable(text)); };
    NZBParse parse(hooks);
    parse.ListOfFiles << nzb;
    const qint64 before = QueuedFiles();
    QElapsedTimer timer;
    timer.start();
    parse.Run();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const qint64 rows = QueuedFiles();
    if (parse.outcome() != NZBParse::Outcome::Completed || rows - before != files) {
        std::fprintf(stderr, "import of %s: %s, %lld file rows added, %d expected\n", qPrintable(nzb),
                     parse.outcome() == NZBParse::Outcome::Completed ? "completed" : "NOT completed",
                     static_cast<long long>(rows - before), files);
        std::exit(1);
    }
    if (print)
        std::printf("run %d: %.3f s, %lld file rows, %d progress reports, completed\n", run, seconds,
                    static_cast<long long>(rows), reports);
    return seconds;
}

QString WriteNzb(const QString& path, const QByteArray& content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        std::exit(1);
    return path;
}

// files into an empty queue, then into a queue of as many other files; best
// of the runs each.
void QueueCase(const QString& folder, int files, int segments, int runs)
{
    const QString nzb = WriteNzb(folder + QStringLiteral("/import.nzb"), GenerateNzb(files, segments));
    const QString queued = WriteNzb(folder + QStringLiteral("/queued.nzb"), GenerateNzb(files, segments, "queued.set"));
    double empty = 1e9, full = 1e9;
    for (int run = 1; run <= runs; ++run) {
        EmptyQueue();
        Checkpoint();
        empty = std::min(empty, Import(nzb, files, false, run));
        EmptyQueue();
        Import(queued, files, false, run);
        Checkpoint();
        full = std::min(full, Import(nzb, files, false, run));
    }
    std::printf("%d files x %d segments: into an empty queue %.3f s, into a queue of %d files %.3f s: %.2fx "
                "(target <= 1.2x)\n",
                files, segments, empty, files, full, full / empty);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const bench::DataFolder home;
    Code::LoadTypes();
    Code::MaxFileLength = 240;

    const bool queue = argc > 1 && std::strcmp(argv[1], "queue") == 0;
    const int first = queue ? 2 : 1;
    const int given = argc > first ? std::atoi(argv[first]) : 0;
    const int segments = argc > first + 1 ? std::atoi(argv[first + 1]) : (queue ? 40 : 100);
    const int runs = argc > first + 2 ? std::atoi(argv[first + 2]) : (queue ? 5 : 3);

    if (queue) {
        if (given > 0) {
            QueueCase(Code::AppDataFolder, given, segments, runs);
        } else {
            QueueCase(Code::AppDataFolder, 4000, segments, runs);
            QueueCase(Code::AppDataFolder, 20000, segments, std::max(1, runs / 2));
        }
        return 0;
    }

    const int files = given > 0 ? given : 1000;
    const QString nzb = WriteNzb(Code::AppDataFolder + QStringLiteral("/bench.nzb"), GenerateNzb(files, segments));
    std::printf("NZB: %d files x %d segments = %d segments, %.1f MB\n", files, segments, files * segments,
                QFileInfo(nzb).size() / 1e6);

    double best = 1e9;
    for (int run = 1; run <= runs; ++run) {
        EmptyQueue();
        best = std::min(best, Import(nzb, files, true, run));
    }
    std::printf("best: %.3f s (target < 2 s)\n", best);
    std::printf("peak RSS: %.1f MB (target < 200 MB)\n", PeakRssKb() / 1024.0);
    return 0;
}

