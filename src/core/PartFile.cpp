#include "core/PartFile.h"

#include "core/Fd.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PartFile {
namespace {

// A message-id without the angle brackets around it.
QByteArrayView bare(QByteArrayView id)
{
    while (id.size() >= 2 && id.front() == '<' && id.back() == '>')
        id = id.sliced(1, id.size() - 2);
    return id;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && blank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && blank(text.back()))
        text.chop(1);
    return text;
}

bool startsNoCase(QByteArrayView text, const char* word)
{
    const qsizetype n = qsizetype(std::strlen(word));
    if (text.size() < n)
        return false;
    for (qsizetype k = 0; k < n; ++k) {
        const char c = text[k];
        if ((c >= 'A' && c <= 'Z' ? char(c + 32) : c) != word[k])
            return false;
    }
    return true;
}

// A reply's status line: three digits, then a blank or the end.
bool isStatusLine(QByteArrayView line)
{
    if (line.size() < 3)
        return false;
    for (qsizetype k = 0; k < 3; ++k)
        if (line[k] < '0' || line[k] > '9')
            return false;
    return line.size() == 3 || blank(line[3]);
}

// "-p", the number with at least five digits and ".txt"; its length.
int suffix(char (&out)[40], qint64 number)
{
    const unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    return std::snprintf(out, sizeof out, "-p%s%05llu.txt", number < 0 ? "-" : "", magnitude);
}

}  // namespace

QString Name(const QString& filename, qint64 number)
{
    char tail[40];
    const int length = suffix(tail, number);
    return filename + QLatin1String(tail, length);
}

QByteArray Name(const QByteArray& encodedFilename, qint64 number)
{
    char tail[40];
    const int length = suffix(tail, number);
    QByteArray name;
    name.reserve(encodedFilename.size() + length);
    name.append(encodedFilename).append(tail, length);
    return name;
}

QStringView OwnerIn(QStringView name)
{
    if (name.size() < kSuffixSize)
        return QStringView();
    if (name.right(kSuffixSize).left(2).compare(QLatin1String("-p"), Qt::CaseInsensitive) != 0)
        return QStringView();
    // Never null, even when the name is "-pNNNNN.txt" alone.
    return name.first(name.size() - kSuffixSize);
}

QString Owner(const QString& name)
{
    const QStringView owner = OwnerIn(name);
    return owner.isNull() ? QString() : name.left(owner.size());
}

qint64 NumberIn(QStringView name)
{
    if (name.size() < kSuffixSize)
        return -1;
    bool ok = false;
    const qint64 number = name.mid(name.size() - kSuffixSize + 2, 5).toLongLong(&ok);
    return ok ? number : -1;
}

bool IsPartOf(QStringView name, QStringView filename)
{
    const qsizetype from = filename.size() + 2;
    if (!name.startsWith(filename) || name.mid(filename.size(), 2) != QLatin1String("-p")
        || !name.endsWith(QLatin1String(".txt")) || name.size() - 4 <= from)
        return false;
    for (QChar c : name.mid(from, name.size() - 4 - from))
        if (!c.isDigit())
            return false;
    return true;
}

QString Renamed(const QString& name, const QString& filename, const QString& newFilename)
{
    return newFilename + name.mid(filename.size());
}

Holds Named::judge(QByteArrayView messageID) const
{
    if (!namesAny())
        return Holds::NoArticle;
    const QByteArrayView wanted = bare(messageID);
    if ((!status.isEmpty() && QByteArrayView(status) == wanted) || (!header.isEmpty() && QByteArrayView(header) == wanted))
        return Holds::ThisArticle;
    return Holds::OtherArticle;
}

Named NamedIn(QByteArrayView head)
{
    Named named;
    head = head.first(qMin(head.size(), kHeadBytes));
    // The head's whole lines, up to the blank line before the body. A line
    // that the head cuts off is left out: it could hold a message-id cut short.
    qsizetype from = 0;
    auto nextLine = [&](QByteArrayView& line) {
        if (from >= head.size())
            return false;
        const qsizetype end = head.indexOf('\n', from);
        if (end < 0)
            return false;
        line = head.sliced(from, end - from);
        if (line.endsWith('\r'))
            line.chop(1);
        from = end + 1;
        return !line.isEmpty();
    };
    QByteArrayView line;
    bool more = nextLine(line);
    if (more && isStatusLine(line)) {
        // "220 n <message-id> ...": the first word in angle brackets.
        for (qsizetype at = 3; at < line.size();) {
            while (at < line.size() && blank(line[at]))
                ++at;
            qsizetype end = at;
            while (end < line.size() && !blank(line[end]))
                ++end;
            if (end > at && line[at] == '<') {
                named.status = bare(line.sliced(at, end - at)).toByteArray();
                break;
            }
            at = end;
        }
        more = nextLine(line);
    }
    for (; more; more = nextLine(line)) {
        if (!startsNoCase(line, "message-id:"))
            continue;
        // A folded header goes on in lines that begin with a blank; it is
        // unfolded as mail is, by taking out only the line break.
        QByteArray value = line.sliced(11).toByteArray();
        QByteArrayView next;
        while (nextLine(next) && blank(next.front()))
            value += next;
        named.header = bare(trimmed(value)).toByteArray();
        break;
    }
    return named;
}

Named NamedAt(int folder, const char* name, bool& exists)
{
    // Never waits on an item that is not a plain file (a pipe, say).
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        exists = errno != ENOENT && ::faccessat(folder, name, F_OK, 0) == 0;
        return {};
    }
    exists = true;
    const Fd closing(fd);
    // A saved reply's head is well under a kilobyte: the rest of the head's
    // bytes are read only while the blank line that ends it is not in.
    constexpr qsizetype kFirstRead = 1024;
    char head[kHeadBytes];
    qsizetype got = 0;
    while (got < kHeadBytes) {
        const qsizetype want = got == 0 ? kFirstRead : kHeadBytes - got;
        const ssize_t n = ::pread(fd, head + got, size_t(want), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
        const QByteArrayView read(head, got);
        if (read.contains("\n\r\n") || read.contains("\n\n"))
            break;
    }
    return NamedIn(QByteArrayView(head, got));
}

Holds JudgeFile(const QString& path, const QString& messageID)
{
    bool exists = false;
    return NamedAt(AT_FDCWD, QFile::encodeName(path).constData(), exists).judge(messageID.toUtf8());
}

bool StandsFor(const Named& named, const Articles& articles, qint64 number)
{
    for (auto it = articles.constFind(number); it != articles.constEnd() && it.key() == number; ++it)
        if (named.judge(it.value()) == Holds::ThisArticle)
            return true;
    return false;
}

}  // namespace PartFile
