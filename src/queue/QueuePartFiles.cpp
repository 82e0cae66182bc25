#include "queue/QueuePartFiles.h"

#include "core/Code.h"
#include "core/Fd.h"
#include "db/Database.h"
#include "queue/QueueText.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>

namespace QueuePartFiles {

QMultiHash<qint64, QByteArray> ArticlesByNumber(QStringView parts)
{
    QMultiHash<qint64, QByteArray> articles;
    for (QStringView entry : parts.split(QLatin1Char('\t'))) {
        // The message-id may hold "-" itself.
        const qsizetype first = entry.indexOf(QLatin1Char('-'));
        const qsizetype second = first < 0 ? -1 : entry.indexOf(QLatin1Char('-'), first + 1);
        if (second < 0 || second + 1 >= entry.size())
            continue;
        articles.insert(QueueText::IntVal(entry.left(first)), entry.mid(second + 1).toUtf8());
    }
    return articles;
}

namespace {

QStringList folderNames(const QString& folder)
{
    QStringList names;
    if (folder.isEmpty())
        return names;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        names << it.fileName();
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

HeadReading::HeadReading() : folder_(Code::fParts.get())
{
    // Without a thread to be had, it is done when it is first asked for.
    auto list = [folder = folder_] { return folderNames(folder); };
    try {
        listing_ = std::async(std::launch::async, list).share();
    } catch (...) {
        listing_ = std::async(std::launch::deferred, list).share();
    }
}

HeadReading::~HeadReading()
{
    if (judging_.valid())
        judging_.wait();
    // A listing never started (no thread was to be had) is not started now.
    if (listing_.valid() && listing_.wait_for(std::chrono::seconds(0)) != std::future_status::deferred)
        listing_.wait();
}

void HeadReading::Start(QHash<QString, qint64> firstFileOfName, const QString& database)
{
    firstFileOfName_ = std::move(firstFileOfName);
    database_ = database;
    try {
        judging_ = std::async(std::launch::async, [this, listing = listing_] { return judge(listing); });
    } catch (...) {
    }
}

QStringList HeadReading::Names() { return listing_.get(); }

std::vector<char> HeadReading::NotTheFilesOwn() { return judging_.valid() ? judging_.get() : judge(listing_); }

std::vector<char> HeadReading::judge(const std::shared_future<QStringList>& listing)
{
    const QStringList names = listing.get();
    const size_t count = size_t(names.size());
    std::vector<char> notOwn(count, 0);
    if (folder_.isEmpty() || count == 0)
        return notOwn;

    // For each name: the file it is a part file of (-1: none queued), and
    // what its head names.
    std::vector<qint64> fileOf(count, -1);
    std::vector<PartFile::Named> heads(count);
    const Fd folderFd(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int dir = folderFd.get();

    // Every part file is a system call or more of its own: the names are
    // spread over several threads, each with its own connection to the
    // database for the part lists.
    QueueText::InChunks(count, [&](size_t from, size_t to) {
        // The names are sorted: the part files of one file stand together,
        // and their file is looked up once.
        QString lastOwner;
        qint64 lastFile = -1;
        for (size_t i = from; i < to; ++i) {
            const QStringView owner = PartFile::OwnerIn(names[qsizetype(i)]);
            if (owner.isNull())
                continue;
            if (lastOwner.isNull() || owner != lastOwner) {
                lastOwner = owner.toString();
                lastFile = firstFileOfName_.value(lastOwner.toCaseFolded(), -1);
            }
            fileOf[i] = lastFile;
        }

        for (size_t i = from; dir >= 0 && i < to; ++i) {
            if (fileOf[i] < 0)
                continue;
            bool exists = false;
            heads[i] = PartFile::NamedAt(dir, QFile::encodeName(names[qsizetype(i)]).constData(), exists);
        }

        // Each file's part list is read once; when it cannot be read, the
        // file's part files are not judged.
        db::Database conn;
        std::unique_ptr<db::Statement> lookup;
        bool opened = false;
        qint64 listedFile = -1;
        std::optional<PartFile::Articles> articles;
        for (size_t i = from; i < to; ++i) {
            if (fileOf[i] < 0)
                continue;
            if (!heads[i].namesAny()) {
                notOwn[i] = 1;
                continue;
            }
            if (fileOf[i] != listedFile) {
                listedFile = fileOf[i];
                articles.reset();
                if (!opened) {
                    opened = true;
                    if (conn.open(database_))
                        lookup = conn.prepare(QStringLiteral("Select Parts from NZBFiles where ID=?"));
                }
                if (lookup) {
                    lookup->reset();
                    lookup->clearBindings();
                    lookup->bind(1, listedFile);
                    if (lookup->step())
                        articles = ArticlesByNumber(lookup->column(0).toString());
                }
            }
            if (!articles)
                continue;
            const qint64 number = PartFile::NumberIn(names[qsizetype(i)]);
            if (number < 0 || !PartFile::StandsFor(heads[i], *articles, number))
                notOwn[i] = 1;
        }
    });

    return notOwn;
}

}  // namespace QueuePartFiles
