#include "import/NZBParse.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/SubjectParser.h"
#include "core/TextUtils.h"
#include "import/NzbDocument.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <limits>

namespace {

const QString kDatabaseFailed = QStringLiteral("Couldn't save NZB file in the database.");

QString fourDigits(qint64 n) { return QString::number(n).rightJustified(4, QLatin1Char('0')); }

QString unescapeXml(const QString& text) { return Code::RemoveXMLEscapeSequences(text); }

}  // namespace

bool IsPar2Index(const QString& filename)
{
    const QString end = filename.right(4);
    if (end.compare(QLatin1String(".par"), Qt::CaseInsensitive) == 0)
        return true;
    return end.compare(QLatin1String("par2"), Qt::CaseInsensitive) == 0 &&
           !filename.contains(QLatin1String(".vol"), Qt::CaseInsensitive);
}

NZBParse::NZBParse(Hooks hooks) : hooks_(std::move(hooks)) {}

void NZBParse::report(const char* key, qint64 value)
{
    if (hooks_.UpdateUI)
        hooks_.UpdateUI(QString::fromLatin1(key), value);
}

void NZBParse::message(const QString& text)
{
    if (hooks_.Message)
        hooks_.Message(text);
}

void NZBParse::fail(const QString& text)
{
    message(text);
    BailOut();
}

void NZBParse::Run()
{
    ID = 0;
    ErrorFile.clear();
    reportStarted_ = false;
    // Without a database nothing of the run could be stored: say so and
    // give the queue and the window back at once.
    if (!db.open(Code::fGlobalDB)) {
        fail(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        return;
    }
    try {
        const db::Row row = db.first(QStringLiteral("Select max(TheOrder) as x From NZBFiles"));
        order_ = row.columnCount() > 0 ? row.integer(QStringLiteral("x")) : 0;
        // Read once: a search of the queue per imported name would make the
        // import slow down with the size of the queue.
        taken_.load(db);
    } catch (...) {
        fail(kDatabaseFailed);
        return;
    }
    Code::ImportNzbDisable = true;
    Code::QueueDisable = true;

    for (qsizetype k = 0; k < ListOfFiles.size(); ++k) {
        const Step step = importOne(k, ListOfFiles.at(k));
        if (step == Step::Failed)
            return;
        if (step == Step::Stop) {
            // The window is closing: what is complete stays and is shown.
            ID = 0;
            db.close();
            Code::QueueLoad = true;
            Code::QueueEnable = true;
            outcome_ = Outcome::Stopped;
            return;
        }
    }
    db.close();
    Code::QueueLoad = true;
    if (reportStarted_)
        report("openFileProblemWindow", 0);
    outcome_ = Outcome::Completed;
    Code::ImportNZBClose = true;
}

NZBParse::Step NZBParse::importOne(qsizetype k, const QString& path)
{
    if (stopping())
        return Step::Stop;
    ID = 0;
    Code::ImportNzbChangeListIndex = k;
    report("bar2progress", k + 1);
    try {
        const QFileInfo info(path);
        const QString nzbName = Code::CleanSQLString(info.fileName());
        QFile file(path);
        // Only a regular file: a folder, a pipe or a device is no NZB file
        // and reading one could block the run for good.
        if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
            fail(QStringLiteral("Couldn't open NZB file."));
            return Step::Failed;
        }
        QByteArray data = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            fail(QStringLiteral("Couldn't open NZB file."));
            return Step::Failed;
        }
        file.close();

        NzbDocument doc;
        if (!doc.load(std::move(data))) {
            fail(QStringLiteral("XmlException error. Please try a different NZB file."));
            return Step::Failed;
        }
        const qsizetype count = doc.fileCount();
        report("bar1progress", 0);
        report("bar1max", count - 1);

        std::vector<Record> records;
        records.reserve(static_cast<size_t>(count));
        NzbFileContent content;
        for (qsizetype i = 0; i < count; ++i) {
            if (stopping())
                return Step::Stop;
            report("bar1progress", i);
            Record rec;
            rec.r.Subject = doc.subject(i, unescapeXml);
            const Step named = nameFile(path, rec.r, rec.base);
            if (named != Step::Ok) {
                if (named == Step::Failed)
                    fail(kDatabaseFailed);
                return named;
            }
            switch (doc.readContent(i, content, unescapeXml)) {
            case NzbDocument::Read::Ok:
                break;
            case NzbDocument::Read::UnexpectedChild:
                fail(QStringLiteral("Unexpected case in NZBParse.Run"));
                return Step::Failed;
            case NzbDocument::Read::Malformed:
                fail(QStringLiteral("Couldn't parse NZB file."));
                return Step::Failed;
            }
            rec.r.Groups = std::move(content.Groups);
            rec.r.Parts = std::move(content.Parts);
            rec.r.TotalParts = content.TotalParts;
            rec.r.TotalBytes = content.TotalBytes;
            rec.key = rec.r.Filename.toCaseFolded();
            records.push_back(std::move(rec));
        }
        std::stable_sort(records.begin(), records.end(),
                         [](const Record& a, const Record& b) { return a.key < b.key; });
        if (stopping())
            return Step::Stop;
        if (!writeNzb(nzbName, records)) {
            if (stopping())
                return Step::Stop;
            fail(kDatabaseFailed);
            return Step::Failed;
        }
        return Step::Ok;
    } catch (...) {
        fail(QStringLiteral("Couldn't parse NZB file."));
        return Step::Failed;
    }
}

NZBParse::Step NZBParse::nameFile(const QString& nzbPath, NZBParseRecord& rec, QString& base)
{
    QString name, ext;
    qint64 partNumber = 0, partTotal = 0;
    Code::ScanForBinaryPost(rec.Subject, name, ext, partNumber, partTotal);
    // Unique against the queue and against the names given earlier in this
    // run, letter case ignored: two names that differ only in case would
    // share part files.
    std::optional<QString> fixed = Code::FixFilename(name, db, taken_);
    if (!fixed)
        return Step::Failed;
    if (fixed->isEmpty()) {
        // No usable name in the subject: a numbered temporary one.
        if (!unknownName(nzbPath, rec.Subject, name))
            return Step::Failed;
        fixed = Code::FixFilename(name, db, taken_);
        if (!fixed || fixed->isEmpty())
            return Step::Failed;
    }
    base = name;
    rec.Filename = *fixed;
    rec.Ext = ext;
    return Step::Ok;
}

bool NZBParse::unknownName(const QString& nzbPath, const QString& subject, QString& name)
{
    if (!reportStarted_) {
        MakeErrorFile(nzbPath);
        reportStarted_ = true;
    }
    WriteErrorFile(QStringLiteral("Can't find filename in: ") + subject);
    qint64 counter = 0;
    if (!Code::NextUnknownCounter(db, counter))
        return false;
    name = QStringLiteral("Unknown-") + fourDigits(counter);
    return true;
}

// Inside the write transaction: a name that was free when the file was
// named may have been taken since by another connection (a finished file
// renamed to the name in its body, a file back from the hold). Such a file
// is named again as it would have been named now. False when a name cannot
// be read or numbered.
bool NZBParse::keepNamesFree(std::vector<Record>& records)
{
    if (!taken_.committedElsewhere(db))
        return true;
    // Read under the write lock: nothing can take a name until the commit.
    taken_.load(db);
    bool renamed = false;
    for (Record& rec : records) {
        if (!taken_.contains(rec.r.Filename)) {
            taken_.insert(rec.r.Filename);
            continue;
        }
        const std::optional<QString> fixed = Code::FixFilename(rec.base, db, taken_);
        if (!fixed || fixed->isEmpty())
            return false;
        rec.r.Filename = *fixed;
        rec.key = fixed->toCaseFolded();
        renamed = true;
    }
    if (renamed)
        std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) { return a.key < b.key; });
    return true;
}

// One NZB file is stored whole or not at all: its NZB row, its file rows,
// its PAR2 rows and its expected total go in one transaction.
bool NZBParse::writeNzb(const QString& nzbName, std::vector<Record>& records)
{
    bool ok = false;
    qint64 order = order_;
    try {
        db::Transaction transaction(db, db::Transaction::Lock::Immediate);
        if (transaction.ok() && keepNamesFree(records) &&
            db.exec(QStringLiteral("Insert into NZB (Name, ExpectedBytes) values (?, ?)"), {nzbName, 0})) {
            ID = db.lastInsertId();
            auto file = db.prepare(QStringLiteral(
                "Insert into NZBFiles (NZBID, Filename, TotalParts, TotalBytes, Ext, Groups, Parts, Subject, "
                "TheOrder, MD5hash16) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            auto par2 = db.prepare(QStringLiteral("Insert into PAR2 (NZBID, Filename) values (?, ?)"));
            qint64 expected = 0;
            bool stopped = false;
            for (const Record& rec : records) {
                if (stopping()) {
                    stopped = true;
                    break;
                }
                const NZBParseRecord& r = rec.r;
                file->bindAll({ID, r.Filename, r.TotalParts, r.TotalBytes, r.Ext, r.Groups, r.Parts, r.Subject, ++order,
                               QStringLiteral("none")});
                file->step();
                file->reset();
                expected = r.TotalBytes > std::numeric_limits<qint64>::max() - expected
                               ? std::numeric_limits<qint64>::max()
                               : expected + r.TotalBytes;
                if (IsPar2Index(r.Filename)) {
                    par2->bindAll({ID, r.Filename});
                    par2->step();
                    par2->reset();
                }
            }
            ok = !stopped &&
                 db.exec(QStringLiteral("Update NZB set ExpectedBytes=? where ID=?"), {expected, ID}) &&
                 transaction.commit();
        }
    } catch (...) {
        ok = false;
    }
    if (!ok) {
        // Rolled back: the NZB row is gone with the rest.
        ID = 0;
        return false;
    }
    order_ = order;
    return true;
}

void NZBParse::BailOut()
{
    // Each step stands on its own: a failed delete must not leave the queue
    // and the window disabled.
    if (ID != 0) {
        try {
            db::Transaction transaction(db);
            if (!transaction.ok() || !db.exec(QStringLiteral("Delete from NZB where ID=?"), {ID}) ||
                !transaction.commit())
                Code::WriteDebug(QStringLiteral("NZBParse.BailOut"), QStringLiteral("Unknown error."));
        } catch (...) {
            Code::WriteDebug(QStringLiteral("NZBParse.BailOut"), QStringLiteral("Unknown error."));
        }
    }
    ID = 0;
    db.close();
    // A run that fails at once ends before the queue's next tick: that tick
    // would serve this run's disable request after the enable request and
    // leave the queue's buttons off for good. A disable that no tick has
    // served yet is withdrawn, so the buttons always come back.
    Code::QueueDisable = false;
    Code::QueueEnable = true;
    outcome_ = Outcome::BailedOut;
    report("bailout", 0);
}

void NZBParse::MakeErrorFile(const QString& nzbPath)
{
    try {
        if (Code::AppDataFolder.isEmpty())
            throw std::runtime_error("no application data folder");
        ErrorFile = Code::AppDataFolder + QLatin1Char('/') + QLatin1String(ReportName);
        QFile file(ErrorFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw std::runtime_error("cannot create the report");
        file.close();
        const QDateTime now = platform::Clock::now();
        const QLocale locale = QLocale::system();
        WriteErrorFile(QStringLiteral("Date: ") + locale.toString(now.date(), QLocale::LongFormat) +
                       QStringLiteral(" - ") + locale.toString(now.time(), QLocale::LongFormat));
        WriteErrorFile(QStringLiteral("Importing: ") + QFileInfo(nzbPath).fileName());
        WriteErrorFile(QString());
    } catch (...) {
        Code::WriteDebug(QStringLiteral("NZBParse.MakeErrorFile"), QStringLiteral("Unknown error."));
    }
}

void NZBParse::WriteErrorFile(const QString& line)
{
    if (ErrorFile.isEmpty())
        return;
    try {
        QFile file(ErrorFile);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw std::runtime_error("cannot append to the report");
        // The line's own CR LF, then the stream's line end.
        const QByteArray bytes = (line + QStringLiteral("\r\n\n")).toUtf8();
        if (file.write(bytes) != bytes.size())
            throw std::runtime_error("short write");
        file.close();
    } catch (...) {
        Code::WriteDebug(QStringLiteral("NZBParse.WriteErrorFile"), QStringLiteral("Unknown error."));
    }
}
