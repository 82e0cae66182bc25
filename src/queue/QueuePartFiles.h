#pragma once
#include "core/PartFile.h"

#include <QByteArray>
#include <QHash>
#include <QMultiHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <future>
#include <vector>

// Whether the part files in the Parts folder are the queued files' own.
// A part file is named after its file's name only, so a file that comes
// back under a name an earlier file had (a file cleared from the queue or
// the hold, a nameless file numbered again after Clear All) meets the
// earlier file's part files. Each part file names the article it holds;
// only the article its file lists under its number makes it the file's.
namespace QueuePartFiles {

// A file's articles by part number, from its part list ("number-bytes-
// message-id" entries split by tabs). One number may stand more than once.
QMultiHash<qint64, QByteArray> ArticlesByNumber(QStringView parts);

// Lists the Parts folder and judges the part files in it whose file is
// queued, on worker threads, while the caller goes on (the load reads the
// queue and builds its rows meanwhile). Every load reads the head of each
// such part file afresh. It waits for its work when it ends.
class HeadReading {
public:
    // Starts listing the Parts folder.
    HeadReading();
    ~HeadReading();
    HeadReading(const HeadReading&) = delete;
    HeadReading& operator=(const HeadReading&) = delete;

    // Starts judging, once the listing is done. firstFileOfName: the
    // NZBFiles ID of the first queued file of each name (in case-folded
    // form); a part file counts for that file.
    void Start(QHash<QString, qint64> firstFileOfName, const QString& database);

    // The names in the Parts folder, in one order that does not depend on
    // how the file system happens to list them.
    QStringList Names();

    // For each of the names, whether it is the part file of a queued file
    // that does not hold an article its file lists under its number
    // (another article, or none). Only the part lists of files that have
    // part files are read; a file whose list cannot be read has its part
    // files left unjudged.
    std::vector<char> NotTheFilesOwn();

private:
    // Each thread judges through a copy of the listing's future of its own.
    std::vector<char> judge(const std::shared_future<QStringList>& listing);

    const QString folder_;
    QHash<QString, qint64> firstFileOfName_;
    QString database_;
    std::shared_future<QStringList> listing_;
    std::future<std::vector<char>> judging_;
};

}  // namespace QueuePartFiles
