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

bool StandsFor(const PartFile::Named& named, const QMultiHash<qint64, QByteArray>& articles, qint64 number)
{
    return PartFile::StandsFor(named, articles, number);
}

QSet<QString> OfOtherArticles(db::Database& conn, const QStringList& names,
                              const std::function<qint64(const QString& owner)>& fileOf)
{
    QSet<QString> others;
    if (Code::fParts.isEmpty())
        return others;
    struct Candidate {
        qsizetype name;  // in names
        qint64 file;
        qint64 number;  // -1 when the name carries no part number
    };
    std::vector<Candidate> candidates;
    std::vector<const QString*> candidateNames;
    candidates.reserve(size_t(names.size()));
    candidateNames.reserve(size_t(names.size()));
    // The names are sorted: the part files of one file stand together, and
    // their file is looked up once.
    QString lastOwner;
    qint64 lastFile = -1;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        const QString owner = PartFile::Owner(name);
        if (owner.isNull())
            continue;
        if (lastOwner.isNull() || owner != lastOwner) {
            lastOwner = owner;
            lastFile = fileOf(lastOwner);
        }
        if (lastFile < 0)
            continue;
        candidates.push_back({i, lastFile, PartFile::NumberIn(name)});
        candidateNames.push_back(&name);
    }
    const std::vector<PartFile::Named> heads = QueueText::PartFileHeads(Code::fParts.get(), candidateNames);

    // By file ID, read once each; nothing when the list cannot be read,
    // and then the file's part files are not judged.
    QHash<qint64, std::optional<QMultiHash<qint64, QByteArray>>> listed;
    auto lookup = conn.prepare(QStringLiteral("Select Parts from NZBFiles where ID=?"));
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PartFile::Named& named = heads[i];
        const Candidate& c = candidates[i];
        if (!named.namesAny()) {
            others.insert(names[c.name]);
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
            others.insert(names[c.name]);
    }
    return others;
}

}  // namespace QueuePartFiles
