/*
 * Builds and runs everything a new database starts with: the CREATE TABLE and CREATE INDEX text,
 * the seed rows, and the twelve-digit build stamp. Helpers in the anonymous namespace assemble
 * column lists that several tables share, and buildTables joins them into statements.
 * tableStatements and indexStatements build their lists once and keep them, while seedRows
 * produces its rows afresh on each call. createAll runs the tables, then the indexes, then the
 * seeds, each group in its own transaction. The rectangles kSeedDownloader, kSeedQueue and
 * kSeedDecoder feed both the seed rows and firstStartFrames, which Welcome uses to keep clear of
 * those windows.
 */
#include "app/Schema.h"

#include "core/Code.h"
#include "db/Database.h"

#include <QDateTime>
#include <QDir>

namespace Schema {
namespace {

// Every table gets PRIMARY KEY(ID), so each column list passed in needs an ID column. For example,
// table("Unknown", {"Counter integer", "ID integer"}) gives CREATE TABLE Unknown (Counter integer,
// ID integer, PRIMARY KEY(ID)). The name and the columns are placed in the text as written.
QString table(const QString& name, const QStringList& columns)
{
    return QStringLiteral("CREATE TABLE %1 (%2, PRIMARY KEY(ID))").arg(name, columns.join(QStringLiteral(", ")));
}

// Numbering starts at 1: futures(3) gives Future1 varchar, Future2 varchar and Future3 varchar,
// and an n of 0 or less gives an empty list.
QStringList futures(int n)
{
    QStringList out;
    for (int i = 1; i <= n; ++i)
        out << QStringLiteral("Future%1 varchar").arg(i);
    return out;
}

// Returns ID and the four geometry columns in that order, with Cols appended when withCols is set.
QStringList geometry(bool withCols)
{
    QStringList cols{"ID integer", "Top integer", "Left integer", "Height integer", "Width integer"};
    if (withCols)
        cols << "Cols varchar";
    return cols;
}

QStringList jobManagerSettings()
{
    // Yields twelve columns in this order: ID, Top, Left, Height, Width, Cols, Future1 to Future5,
    // Cols2. The three Settings_*Job tables share it, and their seed rows fill both Cols and
    // Cols2.
    return geometry(true) + futures(5) + QStringList{"Cols2 varchar"};
}

QStringList jobFiles(const QString& jobColumn)
{
    // The caller names the column that ties a file to its job: jobFiles("ParJobID") puts ParJobID
    // integer second.
    return QStringList{"ID integer", jobColumn + " integer", "Name varchar", "NZBFilesID integer"} + futures(5);
}

QStringList job()
{
    return QStringList{"ID integer", "Name varchar", "State varchar", "NZBFilesID integer"} + futures(5);
}

QStringList buildTables()
{
    QStringList s;
    // Statements come out in the order they are added here, and createAll runs them in that order.
    s << table("FileTypes", {"ID integer", "Name varchar", "Ext varchar", "Note varchar", "Show boolean"});
    // Servers gets no seed row, so its DEFAULT clauses supply any of those values that an insert
    // leaves out.
    s << table("Servers", {"Name varchar", "URL varchar", "Username varchar", "Password varchar", "ID integer",
                           "Connections integer DEFAULT '1'", "Active varchar DEFAULT 'y'",
                           "Port integer DEFAULT '119'", "SetGroup varchar DEFAULT 'y'",
                           "SSL varchar DEFAULT 'off'"});
    s << table("Settings",
               {"DebugOn boolean", "DownloaderLeft integer", "DownloaderTop integer", "FirstRun boolean",
                "LastMessageID integer", "MDITop integer", "MDILeft integer", "MDIHeight integer",
                "MDIWidth integer", "Future1 varchar", "Future2 varchar", "Future3 varchar", "ID integer",
                "Future4 varchar", "Future5 varchar", "Future6 varchar", "Future7 varchar", "Future8 varchar",
                "Future9 varchar", "Future10 varchar", "QueueTop integer", "QueueLeft integer",
                "QueueHeight integer", "QueueWidth integer", "QueueColWidths varchar",
                "DownloaderHeight integer", "DownloaderWidth integer", "DecoderTop integer",
                "DecoderLeft integer", "DecoderHeight integer", "DecoderWidth integer",
                "ServerErrorLimit integer", "ServerErrorMinutes integer", "PartsPath varchar",
                "DownloadsPath varchar", "SearchString varchar", "StatsTop integer", "StatsLeft integer",
                "StatsOpen varchar", "CheckFilesCols varchar", "CheckFilesTop integer",
                "CheckFilesLeft integer", "CheckFilesHeight integer", "CheckFilesWidth integer",
                "BuildNumber varchar", "DeleteWhenDone varchar DEFAULT 'off'"});
    s << table("NZB", {"ID integer", "Name varchar", "CompletedBytes double", "ExpectedBytes double"});
    // Hold has exactly these ten columns; NZBFiles adds Path and MD5hash16 after them.
    const QStringList queueColumns{"ID integer", "NZBID integer", "Filename varchar", "TotalParts integer",
                                   "Ext varchar", "Parts varchar", "Groups varchar", "Subject varchar",
                                   "TotalBytes double", "TheOrder integer"};
    s << table("NZBFiles", queueColumns + QStringList{"Path varchar", "MD5hash16 varchar"});
    s << table("Hold", queueColumns);
    s << table("Unknown", {"Counter integer", "ID integer"});
    s << table("Decoders",
               {"ID integer", "Number integer", "Top integer", "Left integer", "Height integer", "Width integer"});
    // Settings_Par puts Cols after the Future columns, while Settings_Rar has no Cols at all, so a
    // Settings_Rar seed row must not carry one.
    s << table("Settings_Par", geometry(false) + futures(5) + QStringList{"Cols varchar"});
    s << table("Settings_Rar", geometry(false) + futures(5));
    s << table("Settings_ParJob", jobManagerSettings());
    s << table("ParJob", job());
    s << table("ParJobFiles", jobFiles("ParJobID"));
    s << table("Settings_RarJob", jobManagerSettings());
    s << table("RarJob", job());
    s << table("RarJobFiles", jobFiles("RarJobID"));
    s << table("Settings_MoveJob", jobManagerSettings());
    s << table("MoveJob", QStringList{"ID integer", "Name varchar", "Path varchar", "State varchar"} + futures(5));
    s << table("MoveJobFiles", jobFiles("MoveJobID"));
    s << table("PAR2", {"ID integer", "NZBID integer", "Filename varchar", "Done varchar"});
    s << table("PAR2Files",
               {"ID integer", "PAR2ID integer", "Filename varchar", "Done varchar", "MD5hash16 varchar"});
    return s;
}

using V = std::vector<std::pair<QString, QVariant>>;

// Values go in as Top, Left, Height, Width, then extra in its given order. insertRow keeps this
// order both when naming columns and when binding, so names and values stay paired. extra is taken
// by value and its pairs are moved out.
SeedRow geometryRow(const QString& name, int top, int left, int height, int width, V extra = {})
{
    SeedRow r{name, {{"Top", top}, {"Left", left}, {"Height", height}, {"Width", width}}};
    for (auto& e : extra)
        r.values.push_back(std::move(e));
    return r;
}

}  // namespace

const QStringList& tableStatements()
{
    // The list is built on the first call and kept; every later call returns the same list.
    static const QStringList s = buildTables();
    return s;
}

const QStringList& indexStatements()
{
    // These statements name NZBFiles and PAR2Files, so createAll runs them only after the table
    // group has committed.
    static const QStringList s{
        "CREATE INDEX NZBFilesIndex ON NZBFiles (NZBID)",
        "CREATE INDEX NZBFilesFilename ON NZBFiles (Filename)",
        "CREATE INDEX PAR2FilesIndex ON PAR2Files (PAR2ID)",
    };
    return s;
}

QString buildStamp(const QDateTime& when)
{
    const QDate d = when.date();
    const QTime t = when.time();
    // The year goes through text so that only its last two digits remain. Each of the six fields
    // is then padded to two digits, so a month of 3 becomes 03.
    const int year = QString::number(d.year()).right(2).toInt();
    QString out;
    for (int v : {year, d.month(), d.day(), t.hour(), t.minute(), t.second()})
        out += QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    return out;
}

QList<QRect> firstStartFrames(const QMargins& frame)
{
    // Menu bars are 20 to 30 pixels high at the desktops' usual fonts; the
    // larger keeps clear of them all.
    constexpr int kMenuBar = 30;
    // With the header's rectangles, the download window's height grows from 172 to 202, moving its
    // bottom from 220 to 250, and the queue's height grows from 247 to 277, before frame is added
    // around each. Decoder 1 gets the frame only.
    return {kSeedDownloader.adjusted(0, 0, 0, kMenuBar).marginsAdded(frame),
            kSeedQueue.adjusted(0, 0, 0, kMenuBar).marginsAdded(frame), kSeedDecoder.marginsAdded(frame)};
}

std::vector<SeedRow> seedRows(const QString& buildNumber)
{
    std::vector<SeedRow> rows;
    // Rows come out in insertion order; createAll inserts them in one transaction and stops at the
    // first failure.
    rows.push_back({"Unknown", {{"Counter", 0}}});
    // Decoder 1 opens under the queue window, where it covers neither the
    // queue nor the download window (see the Settings row below).
    rows.push_back(geometryRow("Decoders", kSeedDecoder.top(), kSeedDecoder.left(), kSeedDecoder.height(),
                               kSeedDecoder.width()));
    // Each pair is a Name and an Ext. One Name can have several Ext entries, and each becomes its
    // own row.
    static const char* const types[][2] = {
        {"AVI", "avi"},  {"BMP", "bmp"}, {"FLV", "flv"},   {"FLAC", "flac"}, {"GIF", "gif"},
        {"JPEG", "jpg"}, {"MD5", "md5"}, {"M3U", "m3u"},   {"M4A", "m4a"},   {"MKV", "mkv"},
        {"MP3", "mp3"},  {"MP4", "mp4"}, {"MPEG)", "mpg"}, {"NFO", "nfo"},   {"NZB", "nzb"},
        {"PAR", "p**"},  {"PAR", "par"}, {"PAR2", "par2"}, {"PDF", "pdf"},   {"QuickTime", "mov"},
        {"RAR", "rar"},  {"RAR", "r**"}, {"RAR", "s**"},   {"Real", "ra"},   {"Real", "rm"},
        {"SFV", "sfv"},  {"SRR", "srr"}, {"SRS", "srs"},   {"TS", "ts"},     {"VOB", "vob"},
        {"WMV", "wmv"},
    };
    // Adds one FileTypes row per pair in table order, leaving Note, Show and ID out of the insert.
    for (const auto& t : types)
        rows.push_back({"FileTypes", {{"Name", QString::fromLatin1(t[0])}, {"Ext", QString::fromLatin1(t[1])}}});
    // The Status column takes par2's longest state whole ("damaged. Found
    // 12345 of 32768 data blocks"); the two columns fill the list as before.
    rows.push_back(geometryRow("Settings_Par", 100, 100, 232, 640, {{"Cols", "355,268"}}));
    rows.push_back(geometryRow("Settings_Rar", 150, 150, 232, 640));
    // Cols and Cols2 are stored as the comma-separated text given here, spaces included.
    rows.push_back(geometryRow("Settings_ParJob", 80, 80, 379, 615, {{"Cols", "460, 90"}, {"Cols2", "530"}}));
    // "Complete" reads whole in the State column.
    rows.push_back(geometryRow("Settings_RarJob", 85, 85, 379, 615, {{"Cols", "161,60"}, {"Cols2", "530"}}));
    rows.push_back(geometryRow("Settings_MoveJob", 90, 90, 480, 640, {{"Cols", "161, 50"}, {"Cols2", "541"}}));

    const QString parts = QDir::cleanPath(Code::AppDataFolder + QStringLiteral("/Parts"));
    // Both paths fill the Settings row below. That row's download-window and queue values come
    // from the same rectangles that firstStartFrames measures, so changing kSeedDownloader or
    // kSeedQueue moves both the stored window and the room Welcome keeps clear. The row's Decoder
    // fields are fixed numbers, apart from kSeedDecoder.
    const QString downloads = QDir::cleanPath(Code::AppDataFolder + QStringLiteral("/Downloads"));
    // The first start's windows stand one above the other at the screen's
    // left, with room between them for a window manager's title bar: the
    // download window, the queue window under it, then decoder 1 (its row
    // above). The Welcome window and the hints keep out of their places.
    rows.push_back({"Settings",
                    {{"DebugOn", 0},
                     {"DownloaderLeft", kSeedDownloader.left()},
                     {"DownloaderTop", kSeedDownloader.top()},
                     {"FirstRun", 1},
                     {"LastMessageID", 0},
                     {"MDITop", 80},
                     {"MDILeft", 80},
                     {"MDIHeight", 606},
                     {"MDIWidth", 750},
                     {"Future1", "y"},
                     {"Future2", "100"},
                     {"Future3", "100"},
                     {"Future4", "247"},
                     {"Future5", "622"},
                     {"Future6", "y"},
                     {"Future7", ""},
                     {"Future8", ""},
                     {"Future9", ""},
                     {"Future10", ""},
                     {"QueueTop", kSeedQueue.top()},
                     {"QueueLeft", kSeedQueue.left()},
                     {"QueueHeight", kSeedQueue.height()},
                     {"QueueWidth", kSeedQueue.width()},
                     {"QueueColWidths", Code::ColWidthsQueue},
                     {"DownloaderHeight", kSeedDownloader.height()},
                     {"DownloaderWidth", kSeedDownloader.width()},  // the form's own width: the file column reads whole
                     {"DecoderTop", 463},
                     {"DecoderLeft", 5},
                     {"DecoderHeight", 75},
                     {"DecoderWidth", 621},
                     {"ServerErrorLimit", 5},
                     {"ServerErrorMinutes", 5},
                     {"PartsPath", parts},
                     {"DownloadsPath", downloads},
                     {"SearchString", "Enter search text"},
                     {"StatsTop", 100},
                     {"StatsLeft", 20},
                     {"StatsOpen", "n"},
                     {"CheckFilesCols", Code::ColWidthsCheckFiles},
                     {"CheckFilesTop", 100},
                     {"CheckFilesLeft", 100},
                     {"CheckFilesHeight", 305},
                     {"CheckFilesWidth", 640},
                     {"BuildNumber", buildNumber}}});
    return rows;
}

bool insertRow(db::Database& conn, const SeedRow& row)
{
    // Builds the column list and one ? per value, then binds the values 1-based in the same order.
    // The Unknown seed row gives INSERT INTO Unknown (Counter) VALUES (?) with 0 bound at position
    // 1.
    QStringList names, marks;
    for (const auto& v : row.values) {
        names << v.first;
        marks << QStringLiteral("?");
    }
    try {
        auto st = conn.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(row.table, names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        int i = 1;
        for (const auto& v : row.values)
            st->bind(i++, v.second);
        st->step();
        return true;
    } catch (const db::Error&) {
        return false;
    }
}

bool createAll(db::Database& conn, const QString& buildNumber)
{
    // Each group opens a db::Transaction. The body runs only if the transaction opened, and commit
    // is reached only when the body returned true.
    const auto group = [&](const auto& body) {
        db::Transaction t(conn);
        return t.ok() && body() && t.commit();
    };
    const auto run = [&](const QStringList& statements) {
        return group([&] {
            // Stops at the first statement that exec rejects.
            for (const QString& sql : statements)
                if (!conn.exec(sql))
                    return false;
            return true;
        });
    };
    // The && chain stops at the first failed group: indexes are not created if the tables failed,
    // and seed rows are not inserted if the indexes failed.
    return run(tableStatements()) && run(indexStatements()) && group([&] {
               for (const SeedRow& row : seedRows(buildNumber))
                   if (!insertRow(conn, row))
                       return false;
               return true;
           });
}

}  // namespace Schema
