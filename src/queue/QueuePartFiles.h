#pragma once
#include "db/Database.h"
#include "core/PartFile.h"

#include <QByteArray>
#include <QMultiHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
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

// The heads of the part files among the names of the Parts folder whose
// file is one of `queued` (file names in case-folded form), read on worker
// threads from the moment it is made, while the caller goes on (the load
// builds its rows meanwhile). The names must outlive it; it waits for the
// reading when it ends.
class HeadReading {
public:
    HeadReading(const QStringList& names, const QSet<QString>& queued);
    ~HeadReading();
    HeadReading(const HeadReading&) = delete;
    HeadReading& operator=(const HeadReading&) = delete;

    // Of those part files, the ones that do not hold an article their file
    // lists under their number (another article, or none). fileOf gives the
    // NZBFiles ID of the file a part file counts for (by the name the part
    // file belongs to), or -1 when none. Only the part lists of files whose
    // part files name an article are read.
    QSet<QString> NotTheFilesOwn(db::Database& conn, const std::function<qint64(const QString& owner)>& fileOf);

private:
    struct Shaped {
        const QString* name;
        QString owner;
    };
    std::vector<Shaped> shaped_;  // the names that are part-file names
    std::vector<const QString*> names_;
    std::future<std::vector<PartFile::Named>> reading_;
};

}  // namespace QueuePartFiles
