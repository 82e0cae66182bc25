// Times the import of one large NZB file: parse, naming and database
// writes together, as the import window's worker does them.
//
//   bench_import_nzb [files [segments-per-file [runs]]]
//
// Defaults: 1,000 posted files of 100 segments each (100,000 segments),
// three runs, each into a fresh queue. Prints the time of each run, the
// best and the peak resident memory of the process.

#include "app/App.h"
#include "core/Code.h"
#include "db/Database.h"
#include "import/NZBParse.h"

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>

namespace {

// An NZB file as posting tools write them: the usual namespace, a head,
// a comment, subjects with entities and a yEnc counter, segments of about
// 750 KB with long message-ids.
QByteArray GenerateNzb(int files, int segments)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(files) * segments * 120 + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE nzb PUBLIC \"-//newzBin//DTD NZB 1.1//EN\" \"http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd\">\n"
           "<!-- generated for the import benchmark -->\n"
           "<nzb xmlns=\"http://www.newzbin.com/DTD/2003/nzb\">\n"
           " <head><meta type=\"title\">Bench &amp; Set</meta></head>\n";
    for (int f = 1; f <= files; ++f) {
        const QByteArray name = "bench.set.part" + QByteArray::number(f).rightJustified(4, '0') + ".rar";
        out += " <file poster=\"poster@example.invalid (Poster)\" date=\"1700000000\" subject=\"Bench &amp; Set [";
        out += QByteArray::number(f) + "/" + QByteArray::number(files) + "] - &quot;" + name + "&quot; yEnc (1/" +
               QByteArray::number(segments) + ")\">\n";
        out += "  <groups>\n   <group>alt.binaries.test</group>\n   <group>alt.binaries.misc</group>\n  </groups>\n";
        out += "  <segments>\n";
        for (int s = 1; s <= segments; ++s) {
            out += "   <segment bytes=\"" + QByteArray::number(768000 + (s * 37) % 1000) + "\" number=\"" +
                   QByteArray::number(s) + "\">part" + QByteArray::number(s) + "of" + QByteArray::number(segments) +
                   "." + QByteArray::number(f * 100000 + s, 16) + "$bench@news.example.invalid</segment>\n";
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
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int segments = argc > 2 ? std::atoi(argv[2]) : 100;
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;

    QTemporaryDir home;
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    QDir().mkpath(home.path() + QStringLiteral("/.local/share"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    App::instance()->Event_Open();

    const QString nzb = home.path() + QStringLiteral("/bench.nzb");
    {
        QFile file(nzb);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(GenerateNzb(files, segments));
    }
    std::printf("NZB: %d files x %d segments = %d segments, %.1f MB\n", files, segments, files * segments,
                QFileInfo(nzb).size() / 1e6);

    double best = 1e9;
    for (int run = 1; run <= runs; ++run) {
        EmptyQueue();
        int reports = 0;
        NZBParse::Hooks hooks;
        hooks.UpdateUI = [&reports](const QString&, qint64) { ++reports; };
        hooks.Message = [](const QString& text) { std::printf("message: %s\n", qPrintable(text)); };
        NZBParse parse(hooks);
        parse.ListOfFiles << nzb;
        QElapsedTimer timer;
        timer.start();
        parse.Run();
        const double seconds = timer.nsecsElapsed() / 1e9;
        best = std::min(best, seconds);
        db::Database db;
        db.open(Code::fGlobalDB);
        const qint64 rows = db.first(QStringLiteral("Select count(*) as n from NZBFiles")).integer(QStringLiteral("n"));
        std::printf("run %d: %.3f s, %lld file rows, %d progress reports, %s\n", run, seconds,
                    static_cast<long long>(rows), reports,
                    parse.outcome() == NZBParse::Outcome::Completed ? "completed" : "NOT completed");
    }
    std::printf("best: %.3f s (target < 2 s)\n", best);
    std::printf("peak RSS: %.1f MB (target < 200 MB)\n", PeakRssKb() / 1024.0);
    return 0;
}
