#include "queue/QueuePartFiles.h"

#include "core/Code.h"
#include "queue/QueueText.h"

#include <QFile>
#include <QHash>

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

HeadReading::HeadReading(const QStringList& names, const QSet<QString>& queued)
{
    if (Code::fParts.isEmpty())
        return;
    shaped_.reserve(size_t(names.size()));
    names_.reserve(size_t(names.size()));
    for (const QString& name : names) {
        QString owner = PartFile::Owner(name);
        // The part files of no queued file are counted for none: their
        // heads are not read.
        if (owner.isNull() || !queued.contains(owner.toCaseFolded()))
            continue;
        shaped_.push_back({&name, std::move(owner)});
        names_.push_back(&name);
    }
    try {
        reading_ = std::async(std::launch::async,
                              [folder = Code::fParts.get(), this] { return QueueText::PartFileHeads(folder, names_); });
    } catch (...) {
        // No thread to be had: the heads are read when they are asked for.
    }
}

HeadReading::~HeadReading()
{
    if (reading_.valid())
        reading_.wait();
}

QSet<QString> HeadReading::NotTheFilesOwn(db::Database& conn, const std::function<qint64(const QString& owner)>& fileOf)
{
    QSet<QString> others;
    if (Code::fParts.isEmpty())
        return others;
    const std::vector<PartFile::Named> heads =
        reading_.valid() ? reading_.get() : QueueText::PartFileHeads(Code::fParts.get(), names_);
    struct Candidate {
        size_t name;  // in shaped_
        qint64 file;
        qint64 number;  // -1 when the name carries no part number
    };
    std::vector<Candidate> candidates;
    candidates.reserve(shaped_.size());
    // The names are sorted: the part files of one file stand together, and
    // their file is looked up once.
    const QString* lastOwner = nullptr;
    qint64 lastFile = -1;
    for (size_t i = 0; i < shaped_.size(); ++i) {
        const QString& owner = shaped_[i].owner;
        if (!lastOwner || owner != *lastOwner) {
            lastOwner = &owner;
            lastFile = fileOf(owner);
        }
        if (lastFile < 0)
            continue;
        candidates.push_back({i, lastFile, PartFile::NumberIn(*shaped_[i].name)});
    }

    // By file ID, read once each; nothing when the list cannot be read,
    // and then the file's part files are not judged.
    QHash<qint64, std::optional<QMultiHash<qint64, QByteArray>>> listed;
    auto lookup = conn.prepare(QStringLiteral("Select Parts from NZBFiles where ID=?"));
    for (const Candidate& c : candidates) {
        const PartFile::Named& named = heads[c.name];
        const QString& name = *shaped_[c.name].name;
        if (!named.namesAny()) {
            others.insert(name);
            continue;
        }
        auto articles = listed.find(c.file);
        if (articles == listed.end()) {
            std::optional<QMultiHash<qint64, QByteArray>> read;
            if (lookup) {
                lookup->reset();
                lookup->clearBindings();
                lookup->bind(1, c.file);
                if (lookup->step())
                    read = ArticlesByNumber(lookup->column(0).toString());
            }
            articles = listed.insert(c.file, read);
        }
        if (!articles->has_value())
            continue;
        if (c.number < 0 || !PartFile::StandsFor(named, **articles, c.number))
            others.insert(name);
    }
    return others;
}

}  // namespace QueuePartFiles
