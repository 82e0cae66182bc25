#include "queue/QueuePartFiles.h"

#include "core/Code.h"
#include "core/Fd.h"
#include "db/Database.h"
#include "queue/QueueText.h"

#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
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
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return names;
    const std::unique_ptr<DIR, int (*)(DIR*)> closing(dir, ::closedir);
    // Every item but folders and links to folders: hidden files, links and
    // special files too. The type the listing gives spares a look-up for
    // each plain file; only a link, or an item whose type the file system
    // does not tell, is looked up.
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (entry->d_type == DT_DIR)
            continue;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode))
                continue;
        }
        // A name that is not text in the file system's encoding does not
        // come back to itself: opened by its decoded name it would be
        // another file, or the same one counted twice.
        const QString decoded = QFile::decodeName(name);
        if (QFile::encodeName(decoded) != QByteArrayView(name))
            continue;
        names << decoded;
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

    const Fd folderFd(::open(QFile::encodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened gives heads that name nothing.
    const int dir = folderFd.get();

    // Every part file is a system call or more of its own: the names are
    // spread over several threads, each with its own connection to the
    // database for the part lists. Each head is judged as soon as it is
    // read: nothing of it is kept.
    QueueText::InChunks(count, [&](size_t from, size_t to) {
        db::Database conn;
        std::unique_ptr<db::Statement> lookup;
        bool opened = false;
        // The names are sorted: the part files of one file stand together,
        // and their file and its part list are looked up once. When the
        // list cannot be read, the file's part files are not judged.
        QString lastOwner;
        qint64 file = -1;
        std::optional<PartFile::Articles> articles;
        for (size_t i = from; i < to; ++i) {
            const QString& name = names[qsizetype(i)];
            const QStringView owner = PartFile::OwnerIn(name);
            if (owner.isNull())
                continue;
            if (lastOwner.isNull() || owner != lastOwner) {
                lastOwner = owner.toString();
                file = firstFileOfName_.value(lastOwner.toCaseFolded(), -1);
                articles.reset();
                if (file >= 0) {
                    if (!opened) {
                        opened = true;
                        if (conn.open(database_))
                            lookup = conn.prepare(QStringLiteral("Select Parts from NZBFiles where ID=?"));
                    }
                    if (lookup) {
                        lookup->reset();
                        lookup->clearBindings();
                        lookup->bind(1, file);
                        if (lookup->step())
                            articles = ArticlesByNumber(lookup->column(0).toString());
                        lookup->reset();  // no read left open while the heads are read
                    }
                }
            }
            if (file < 0)
                continue;
            bool exists = false;
            const PartFile::Named head = PartFile::NamedAt(dir, QFile::encodeName(name).constData(), exists);
            if (!head.namesAny()) {
                notOwn[i] = 1;
                continue;
            }
            if (!articles)
                continue;
            const qint64 number = PartFile::NumberIn(name);
            if (number < 0 || !PartFile::StandsFor(head, *articles, number))
                notOwn[i] = 1;
        }
    });

    return notOwn;
}

}  // namespace QueuePartFiles
