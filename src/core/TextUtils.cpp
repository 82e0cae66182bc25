#include "core/TextUtils.h"

#include "core/Code.h"
#include "core/MainThreadMessage.h"
#include "db/Database.h"

#include <QFileInfo>

#include <atomic>

namespace Code {
namespace {

// UTF-8 size of the code point that ends at index i (a lone surrogate is
// written as U+FFFD, three bytes).
qsizetype utf8SizeEndingAt(const QString& s, qsizetype i, qsizetype& units)
{
    const char16_t c = s.at(i).unicode();
    units = 1;
    if (QChar::isLowSurrogate(c) && i > 0 && QChar::isHighSurrogate(s.at(i - 1).unicode())) {
        units = 2;
        return 4;
    }
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    return 3;
}

// The longest tail of s whose UTF-8 form fits in maxBytes, cut only
// between characters.
QString rightUtf8(const QString& s, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype start = s.size();
    while (start > 0) {
        qsizetype units = 0;
        const qsizetype size = utf8SizeEndingAt(s, start - 1, units);
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        start -= units;
    }
    return start == 0 ? s : s.mid(start);
}

bool isFirstRemoved(QChar c)
{
    switch (c.unicode()) {
    case u':':
    case u'\'':
    case u'\\':
    case u'/':
    case u',':
    case u'\0':
        return true;
    default:
        return false;
    }
}

bool isLaterRemoved(QChar c)
{
    switch (c.unicode()) {
    case u';':
    case u'"':
    case u'<':
    case u'>':
    case u'|':
    case u'\r':
        return true;
    default:
        return false;
    }
}

QString counterText(qint64 counter)
{
    const QString digits = QStringLiteral("%1").arg(counter < 0 ? -counter : counter, 4, 10, QLatin1Char('0'));
    return counter < 0 ? QLatin1Char('-') + digits : digits;
}

const QString kCantOpen = QStringLiteral("Can't open Quorvane-64.sqlite database file.");
const QString kCantSave = QStringLiteral("Can't save file. There might be illegal characters in the filename.");

// The numbered name for a duplicate: the suffix after the whole name, the
// name cut so that a counter past four digits does not push it over the
// limit.
QString numbered(const QString& clean, qint64 counter)
{
    const QString suffix = QStringLiteral(".QV-DUPE") + counterText(counter);
    const qsizetype room = MaxFileNameBytes + 12 - suffix.toUtf8().size();
    return rightUtf8(clean, room) + suffix;
}

}  // namespace

QString CleanFilename(const QString& name)
{
    // The removals keep their historical order: the single characters
    // before ".." first, then "..", pair by pair from the left, then the
    // rest; so "a...b" gives "a.b" and "a.;.b" gives "a..b".
    QString out;
    out.reserve(name.size());
    bool heldDot = false;
    for (const QChar c : name) {
        if (isFirstRemoved(c))
            continue;
        if (c == u'.') {
            if (heldDot)
                heldDot = false;  // the pair goes
            else
                heldDot = true;
            continue;
        }
        if (heldDot) {
            out += u'.';
            heldDot = false;
        }
        out += c;
    }
    if (heldDot)
        out += u'.';
    out.removeIf(isLaterRemoved);

    // Cut before trimming, keeping the end of the name so the extension
    // survives.
    out = rightUtf8(out, MaxFileNameBytes).trimmed();
    if (out == QLatin1String(".") || out == QLatin1String(".."))
        return QString();
    return out;
}

QString FixFilename(const QString& name)
{
    db::Database conn;
    if (!conn.open(fGlobalDB)) {
        MessageOnMainThread(kCantOpen);
        MessageOnMainThread(kCantSave);
        return QString();
    }
    QString clean = CleanSQLString(CleanFilename(name));
    if (clean.isEmpty())
        return QString();

    bool taken = false;
    try {
        taken = NameTaken(conn, clean);
    } catch (const db::Error&) {
        MessageOnMainThread(kCantSave);
        return QString();
    }
    if (!taken)
        return clean;

    // A duplicate that cannot be numbered would share its part files with
    // the queued file of the same name: refuse it instead.
    qint64 counter = 0;
    if (!NextUnknownCounter(conn, counter)) {
        MessageOnMainThread(kCantSave);
        return QString();
    }
    return numbered(clean, counter);
}

namespace {

// Counts the changes of queued names made outside the import.
std::atomic<quint64> g_queueNameChanges{0};

}  // namespace

void QueueNamesChanged() { g_queueNameChanges.fetch_add(1, std::memory_order_release); }

void TakenNames::load(db::Database& conn)
{
    folded_.clear();
    read(conn);
}

void TakenNames::refresh(db::Database& conn)
{
    if (g_queueNameChanges.load(std::memory_order_acquire) != seenChanges_)
        read(conn);
}

void TakenNames::read(db::Database& conn)
{
    // Both taken before the names are read: a change committed during the
    // read is read again next time.
    seenChanges_ = g_queueNameChanges.load(std::memory_order_acquire);
    dataVersion_ = dataVersion(conn);
    // One statement, one snapshot: a file moving between the queue and the
    // hold meanwhile is seen in one of the two.
    auto names = conn.prepare(QStringLiteral("Select Filename from NZBFiles union all Select Filename from Hold"));
    while (names->step()) {
        const QVariant name = names->column(0);
        if (!name.isNull())
            folded_.insert(name.toString().toCaseFolded());
    }
}

bool TakenNames::committedElsewhere(db::Database& conn) const { return dataVersion(conn) != dataVersion_; }

qint64 TakenNames::dataVersion(db::Database& conn)
{
    const db::Row row = conn.first(QStringLiteral("PRAGMA data_version"));
    if (row.columnCount() == 0)
        throw db::Error("no data version");
    return row.value(0).toLongLong();
}

bool NameTaken(db::Database& conn, const QString& name, qint64 exceptID, bool withHeld)
{
    // The queue finds a file's parts and rows ignoring letter case, so a
    // name is taken by any name that differs only in case. A held file
    // keeps its part files and comes back under its name.
    const QString folded = name.toCaseFolded();
    if (conn.first(QStringLiteral("Select 1 from NZBFiles where casefold(Filename)=? and ID<>?"), {folded, exceptID})
            .columnCount()
        > 0)
        return true;
    return withHeld
        && conn.first(QStringLiteral("Select 1 from Hold where casefold(Filename)=?"), {folded}).columnCount() > 0;
}

std::optional<QString> FixFilename(const QString& name, db::Database& conn, TakenNames& taken)
{
    const QString clean = CleanSQLString(CleanFilename(name));
    if (clean.isEmpty())
        return QString();
    // A queued file renamed while the run goes on (a decoder finished it)
    // takes its new name from this moment.
    try {
        taken.refresh(conn);
    } catch (const db::Error&) {
        MessageOnMainThread(kCantSave);
        return std::nullopt;
    }
    QString fixed = clean;
    // A numbered name may be taken as well (a user may have typed it, or
    // an earlier name of this run took it): number again until it is free.
    while (taken.contains(fixed)) {
        qint64 counter = 0;
        if (!NextUnknownCounter(conn, counter)) {
            MessageOnMainThread(kCantSave);
            return std::nullopt;
        }
        fixed = numbered(clean, counter);
    }
    taken.insert(fixed);
    return fixed;
}

// One step, so that two numbers taken at the same time, on any thread or
// connection, never share a value.
bool NextUnknownCounter(db::Database& conn, qint64& value)
{
    // Inside the caller's write transaction the two statements are one
    // step already, and commit or roll back with the caller's writes.
    if (conn.inTransaction()) {
        try {
            if (!conn.exec(QStringLiteral("Update Unknown Set Counter=Counter+1")))
                return false;
            const db::Row row = conn.first(QStringLiteral("Select Counter from Unknown"));
            if (row.columnCount() == 0)
                return false;
            value = row.value(0).toLongLong();
            return true;
        } catch (const db::Error&) {
            return false;
        }
    }
    if (!conn.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    try {
        if (conn.exec(QStringLiteral("Update Unknown Set Counter=Counter+1"))) {
            const db::Row row = conn.first(QStringLiteral("Select Counter from Unknown"));
            if (row.columnCount() > 0 && conn.exec(QStringLiteral("COMMIT"))) {
                value = row.value(0).toLongLong();
                return true;
            }
        }
    } catch (const db::Error&) {
    }
    if (conn.inTransaction())
        conn.exec(QStringLiteral("ROLLBACK"));
    return false;
}

QString CleanSQLString(const QString& text)
{
    QString out = text;
    out.removeIf([](QChar c) { return c == u'|' || c == u'"' || c == u'\''; });
    qsizetype lead = 0;
    while (lead < out.size() && out.at(lead) == u' ')
        ++lead;
    if (lead > 0)
        out.remove(0, lead);
    return out;
}

QString BadSQLChar(const QString& text)
{
    for (const QChar c : {u'|', u'[', u']', u'"', u'\''})
        if (text.contains(c))
            return QString(c);
    return QString();
}

qint64 InstrRev(const QString& text, const QString& find)
{
    if (text.isEmpty() || find.isEmpty())
        return 0;
    return text.lastIndexOf(find, -1, Qt::CaseInsensitive) + 1;
}

QString RemoveXMLEscapeSequences(const QString& text)
{
    static const struct {
        const char* ref;
        char16_t ch;
    } table[] = {
        {"&amp;", u'&'},   {"&lt;", u'<'},    {"&gt;", u'>'},    {"&apos;", u'\''}, {"&quot;", u'"'},
        {"&#38;", u'&'},   {"&#60;", u'<'},   {"&#62;", u'>'},   {"&#39;", u'\''},  {"&#34;", u'"'},
        {"&#x26;", u'&'},  {"&#x3C;", u'<'},  {"&#x3E;", u'>'},  {"&#x27;", u'\''}, {"&#x22;", u'"'},
    };
    QString out = text;
    if (!out.contains(u'&'))
        return out;
    for (const auto& e : table)
        out.replace(QLatin1String(e.ref), QString(QChar(e.ch)), Qt::CaseInsensitive);
    return out;
}

QString GetFixedPath(const QString& file)
{
    return QFileInfo(file).absoluteFilePath();
}

QString GetFixedPath2(const QString& file)
{
    // The file manager shows the file name itself, so both forms agree.
    return GetFixedPath(file);
}

bool IsAncillary(const QString& name)
{
    const QString tail = name.right(4).toLower();
    return tail == QLatin1String(".nzb") || tail == QLatin1String(".sfv") || tail == QLatin1String(".nfo")
        || tail == QLatin1String(".srr");
}

}  // namespace Code
