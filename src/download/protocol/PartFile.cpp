#include "download/protocol/PartFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace PartFile {
namespace {

bool fitsFolder(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
        && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && QFile::encodeName(name).size() <= 255;
}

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

}  // namespace

Holds Named::judge(QByteArrayView messageID) const
{
    if (status.isEmpty() && header.isEmpty())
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
        QByteArray value = trimmed(line.sliced(11)).toByteArray();
        // A folded header goes on in lines that begin with a blank.
        QByteArrayView next;
        while (nextLine(next) && blank(next.front()))
            value += trimmed(next).toByteArray();
        named.header = bare(value).toByteArray();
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
    char head[kHeadBytes];
    qsizetype got = 0;
    while (got < kHeadBytes) {
        const ssize_t n = ::pread(fd, head + got, size_t(kHeadBytes - got), got);
        if (n <= 0)
            break;
        got += n;
    }
    ::close(fd);
    return NamedIn(QByteArrayView(head, got));
}

Holds JudgeFile(const QString& path, const QString& messageID)
{
    bool exists = false;
    return NamedAt(AT_FDCWD, QFile::encodeName(path).constData(), exists).judge(messageID.toUtf8());
}

void Unstuff(QByteArray& text)
{
    static const char kStuffed[] = "\r\n..";
    qsizetype match = text.indexOf(kStuffed);
    if (match < 0)
        return;
    // One pass, compacting in place: each match loses its second dot. Only
    // bytes before the read position are written, so the search ahead sees
    // the text as received.
    char* data = text.data();
    const qsizetype size = text.size();
    qsizetype out = match;
    qsizetype in = match;
    for (;;) {
        const qsizetype keep = match < 0 ? size : match + 3;  // through CR LF "."
        std::memmove(data + out, data + in, static_cast<size_t>(keep - in));
        out += keep - in;
        if (match < 0)
            break;
        in = keep + 1;  // past the dropped dot
        match = text.indexOf(kStuffed, in);
    }
    text.truncate(out);
}

Result Save(const QString& folder, const QString& tempName, const QString& finalName, const QByteArray& data)
{
    Result r;
    if (folder.isEmpty() || !fitsFolder(tempName) || !fitsFolder(finalName))
        return r;
    if (!QDir(folder).exists() && !QDir().mkpath(folder))
        return r;
    const QString tempPath = folder + QLatin1Char('/') + tempName;
    const QString finalPath = folder + QLatin1Char('/') + finalName;
    if (QFileInfo::exists(tempPath) || QFileInfo(tempPath).isSymLink()) {
        QFile::remove(tempPath);
        r.leftOverDeleted = true;
    }
    {
        QFile f(tempPath);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return r;
        }
        const bool written = f.write(data) == data.size() && f.flush();
        f.close();
        if (!written || f.error() != QFileDevice::NoError) {
            QFile::remove(tempPath);
            return r;
        }
    }
    // rename(2) replaces an existing part file in one step.
    if (std::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(finalPath).constData()) != 0) {
        r.outcome = RenameFailed;
        return r;
    }
    r.outcome = Saved;
    r.size = QFileInfo(finalPath).size();
    return r;
}

}  // namespace PartFile
