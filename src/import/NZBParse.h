#pragma once
// The import worker: turns NZB files into rows of the download queue. It
// runs on the import window's worker thread and touches no widget; it
// reaches the main thread through the hooks and the Code request flags.

#include "core/Records.h"
#include "core/TextUtils.h"
#include "db/Database.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <vector>

class NZBParse {
public:
    struct Hooks {
        // A progress report (one key, one whole number), handed to the
        // main thread in the order sent.
        std::function<void(const QString& key, qint64 value)> UpdateUI;
        // A message for the user; shown on the main thread.
        std::function<void(const QString& text)> Message;
        // True once the run is to end early (its window is closing).
        std::function<bool()> StopRequested;
    };

    enum class Outcome { NotRun, Completed, BailedOut, Stopped };

    explicit NZBParse(Hooks hooks);

    // The absolute paths of the NZB files, in list order; set before Run.
    QStringList ListOfFiles;

    // The whole run, on the worker thread.
    void Run();
    Outcome outcome() const { return outcome_.load(); }

    // Abandons the run: removes the NZB row in work, asks the queue to
    // enable its buttons and the window to close.
    void BailOut();
    // Starts the filename-problem report, naming the NZB file in work.
    void MakeErrorFile(const QString& nzbPath);
    // Appends one line to the report; nothing before it was started.
    void WriteErrorFile(const QString& line);

    // The NZB row of the file in work; 0 until it is written.
    qint64 ID = 0;
    // The report's name in the application-data folder; the notice names
    // the same file.
    static constexpr char ReportName[] = "FileNameProblems.txt";
    // The report's path; empty until started.
    QString ErrorFile;

private:
    struct Record {
        NZBParseRecord r;
        QString key;   // Filename case-folded, for sorting
        QString base;  // the name Filename was made unique from
    };
    enum class Step { Ok, Stop, Failed };

    Step importOne(qsizetype k, const QString& path);
    Step nameFile(const QString& nzbPath, NZBParseRecord& rec, QString& base);
    bool keepNamesFree(std::vector<Record>& records);
    bool unknownName(const QString& nzbPath, const QString& subject, QString& name);
    bool writeNzb(const QString& nzbName, std::vector<Record>& records);
    bool stopping() const { return hooks_.StopRequested && hooks_.StopRequested(); }
    void report(const char* key, qint64 value);
    void message(const QString& text);
    void fail(const QString& text);

    Hooks hooks_;
    db::Database db;
    std::atomic<Outcome> outcome_{Outcome::NotRun};
    qint64 order_ = 0;           // TheOrder of the last file row written
    bool reportStarted_ = false;  // the filename-problem report of this run
    // The queue's names when the run began, plus the names given since.
    Code::TakenNames taken_;
};

// True for a PAR2 index file: ".par", or "par2" without ".vol" (case ignored).
bool IsPar2Index(const QString& filename);
