// Times the subject parser on 100,000 subjects of the shapes posters use,
// with the seeded file types, and the cost of one FixFilename call (each
// opens its own database connection). Prints the figures.

#include "app/Schema.h"
#include "core/Code.h"
#include "core/FileTypes.h"
#include "core/SubjectParser.h"
#include "core/TextUtils.h"
#include "db/Database.h"
#include "platform/Dialogs.h"

#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <random>

namespace {

// Counts every message the code under test shows and answers yes to every question; main returns 1
// when the count is not zero, so a message shown during any timing fails the benchmark.
class CountingDialogs : public platform::DialogHandler {
public:
    void message(const QString&, const QString&) override { ++count; }
    bool okCancel(const QString&, const QString&) override { return true; }
    int count = 0;
};

// Builds only what the parser and FixFilename read: all tables and indexes, the seed rows of
// FileTypes and Unknown alone, and one NZBFiles row. Any failed statement returns false before the
// commit, so nothing is committed.
bool makeDatabase(const QString& path)
{
    db::Database conn;
    if (!conn.open(path, true))
        return false;
    db::Transaction t(conn);
    for (const QString& sql : Schema::tableStatements() + Schema::indexStatements())
        if (!conn.exec(sql))
            return false;
    for (const Schema::SeedRow& row : Schema::seedRows(QStringLiteral("250101120000")))
        if ((row.table == QLatin1String("FileTypes") || row.table == QLatin1String("Unknown"))
            && !Schema::insertRow(conn, row))
            return false;
    // The row named taken.avi gives FixFilename's duplicate timing a name that is already queued;
    // the transaction is committed only if this insert succeeded.
    return conn.exec(QStringLiteral("Insert into NZBFiles (Filename) values ('taken.avi')")) && t.commit();
}

// The generator has a fixed seed, so every run parses the same list. i % 10 chooses the shape, so
// each of the ten shapes is a tenth of the list; for example, subject 13 takes shape 3, the jpg
// set.
QStringList makeSubjects(int count)
{
    static const char* const words[] = {"Holiday", "Beach",  "Summer", "Concert", "Live",  "Mountain", "Trip",
                                        "Family",  "Photos", "Album",  "Season",  "Final", "Documentary",
                                        "Night",   "City",   "River",  "Über",    "Fête",  "Recording"};
    static const char* const exts[] = {"rar", "par2", "mkv", "avi", "mp3", "jpg", "nfo", "sfv", "nzb", "flac", "pdf"};
    std::mt19937 rng(20240601);
    // pick indexes an array by rng() % its size. num gives 1 to max. pad zero-fills to a width, so
    // pad(40, 2) may give "07" and pad(9999, 4) "0042".
    auto pick = [&](auto& arr) { return QString::fromUtf8(arr[rng() % std::size(arr)]); };
    auto num = [&](int max) { return QString::number(1 + rng() % max); };
    auto pad = [&](int max, int width) { return QStringLiteral("%1").arg(1 + rng() % max, width, 10, QLatin1Char('0')); };

    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString a = pick(words), b = pick(words), c = pick(words);
        const QString parts = num(400);
        switch (i % 10) {
        case 0:
            out << QStringLiteral("[%1/%2] - \"%3.%4.S0%5E%6.720p.part%7.rar\" yEnc (%8/%9)")
                       .arg(pad(40, 2), QStringLiteral("40"), a, b, num(9), pad(20, 2), pad(40, 2), num(100), parts);
            break;
        case 1:
            out << QStringLiteral("%1 %2 - %3 - %4 %5.mp3 (%6/%7)").arg(a, b, pad(15, 2), c, a, num(12), "12");
            break;
        case 2:
            out << QStringLiteral("\"%1_%2.vol%3+%4.par2\" yEnc (%5/%6)")
                       .arg(a, b, pad(60, 3), pad(30, 2), num(20), "20");
            break;
        case 3:
            out << QStringLiteral("%1's set - %2 %3_%4.jpg (1/%5)").arg(a, b, c, pad(9999, 4), num(5));
            break;
        case 4:
            out << QStringLiteral("%1.%2.%3.7z.%4 yEnc (%5/%6)").arg(a, b, c, pad(30, 3), num(200), "200");
            break;
        case 5:
            out << QStringLiteral("%1.%2.2019.1080p.%3 (%4/%5)").arg(a, b, pick(exts), num(250), "250");
            break;
        case 6:
            out << QStringLiteral("%1 %2.r%3 (%4/%5)").arg(a, b, pad(99, 2), num(50), "50");
            break;
        case 7:
            out << QStringLiteral("[PRiVATE]-[#a.b.%1]-[ %2 %3 ]-[%4/10] - \"%5.%6.%7\" yEnc (1/%8)")
                       .arg(a.toLower(), b, c, pad(10, 2), b, c, pick(exts), num(3));
            break;
        case 8:
            out << QStringLiteral("Re: %1 %2 question about the %3 (%4/2)").arg(a, b, c, num(2));
            break;
        default:
            // The escaped ampersand gives the second timing an entity to strip before parsing.
            out << QStringLiteral("%1 - %2 &amp; %3.%4.%5 [%6/%7]").arg(a, b, c, pick(exts), pad(999, 3), num(9), "9");
            break;
        }
    }
    return out;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main()
{
    CountingDialogs dialogs;
    platform::Dialogs::setHandler(&dialogs);
    QTemporaryDir dir;
    Code::fGlobalDB = dir.path() + QStringLiteral("/Quorvane-64.sqlite");
    if (!makeDatabase(Code::fGlobalDB)) {
        std::fprintf(stderr, "cannot build the database\n");
        return 1;
    }
    Code::LoadTypes();

    constexpr int count = 100000;
    const QStringList subjects = makeSubjects(count);
    QString name, ext;
    qint64 number = 0, total = 0;
    int named = 0;
    // The first thousand parses are left out of the timings. With QV_BENCH_SHOW set, the first
    // twenty subjects are printed with the name, extension and part numbers parsed from them.
    for (int i = 0; i < 1000; ++i) {  // warm-up
        Code::ScanForBinaryPost(subjects[i], name, ext, number, total);
        if (qEnvironmentVariableIsSet("QV_BENCH_SHOW") && i < 20)
            std::printf("%s -> [%s] [%s] %lld/%lld\n", qPrintable(subjects[i]), qPrintable(name), qPrintable(ext),
                        number, total);
    }

    auto start = std::chrono::steady_clock::now();
    for (const QString& s : subjects) {
        Code::ScanForBinaryPost(s, name, ext, number, total);
        // Counts the subjects from which the parser took a name; the outputs are reused, so each
        // call overwrites the last one's values.
        named += name.isEmpty() ? 0 : 1;
    }
    const double parseMs = msSince(start);
    std::printf("ScanForBinaryPost: %d subjects in %.1f ms, %.0f ns each; %d named\n", count, parseMs,
                parseMs * 1e6 / count, named);

    start = std::chrono::steady_clock::now();
    for (const QString& s : subjects)
        Code::ScanForBinaryPost(Code::RemoveXMLEscapeSequences(s), name, ext, number, total);
    const double importMs = msSince(start);
    std::printf("RemoveXMLEscapeSequences + ScanForBinaryPost: %d subjects in %.1f ms\n", count, importMs);

    // Each FixFilename call opens its own connection. The free names never match a row. taken.avi
    // always matches the row makeDatabase inserted, so the two timings compare a miss with a hit.
    constexpr int calls = 500;
    auto fixStart = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        Code::FixFilename(QStringLiteral("free name %1.avi").arg(i));
    const double freeMs = msSince(fixStart);
    fixStart = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        Code::FixFilename(QStringLiteral("taken.avi"));
    const double dupeMs = msSince(fixStart);
    std::printf("FixFilename (own connection per call): free name %.0f us/call, duplicate %.0f us/call\n",
                freeMs * 1000 / calls, dupeMs * 1000 / calls);

    // The handler is cleared before dialogs goes out of scope.
    platform::Dialogs::setHandler(nullptr);
    return dialogs.count == 0 ? 0 : 1;
}
