/*
 * Parses queue part entries and reads NNTP replies. ReplyReader collects received bytes through
 * feed and hands back status lines through next. After skipBlock it skips a dot-terminated block,
 * and dropUnread clears the buffered bytes.
 */
#include "check/CheckText.h"

#include "core/PartFile.h"
#include "queue/QueueText.h"

namespace CheckText {

bool SendableLine(QStringView text)
{
    for (QChar c : text)
        if (c == u'\r' || c == u'\n' || c == QChar(0))
            return false;
    return true;
}

// The entry is "number-bytes-id", split at the first two hyphens; the id is everything after the
// second and may hold hyphens. For example, "3-384000-a-b@c" gives 3, 384000 and "a-b@c". An empty
// id is rejected.
std::optional<Entry> ParseEntry(QStringView entry)
{
    const qsizetype first = entry.indexOf(QLatin1Char('-'));
    if (first < 0)
        return std::nullopt;
    const qsizetype second = entry.indexOf(QLatin1Char('-'), first + 1);
    if (second < 0 || second + 1 >= entry.size())
        return std::nullopt;
    const QStringView id = entry.mid(second + 1);
    // The id goes into "HEAD <id>" as one line: a line end inside it would
    // let a queued file send commands of its own.
    if (!SendableLine(id))
        return std::nullopt;
    Entry e;
    e.number = QueueText::IntVal(entry.left(first));
    e.bytes = QueueText::Val(entry.mid(first + 1, second - first - 1));
    e.messageID = id.toString();
    return e;
}

QString PartFileName(const QString& filename, qint64 number) { return PartFile::Name(filename, number); }

// Keeps one decimal and drops a leading zero, so 0.66 gives ".7" and 12.34 gives "12.3".
QString Percent(double share)
{
    QString text = QString::number(share, 'f', 1);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    return text;
}

void ReplyReader::feed(QByteArrayView data) { pending_.append(data.data(), data.size()); }

std::optional<QByteArray> ReplyReader::next()
{
    for (;;) {
        // The block ends at a line holding only ".", followed by LF or CRLF. A line that starts
        // with "." and goes on stays inside the block. Consumed bytes are removed, and when the
        // end has not arrived yet, next waits for more data.
        if (skipping_) {
            qsizetype i = 0;
            for (; i < pending_.size() && skipping_; ++i) {
                const char c = pending_.at(i);
                switch (block_) {
                case Block::MidLine:
                    block_ = c == '\n' ? Block::LineStart : Block::MidLine;
                    break;
                case Block::LineStart:
                    block_ = c == '.' ? Block::Dot : c == '\n' ? Block::LineStart : Block::MidLine;
                    break;
                case Block::Dot:
                    if (c == '\n')
                        skipping_ = false;
                    else
                        block_ = c == '\r' ? Block::DotCR : Block::MidLine;
                    break;
                case Block::DotCR:
                    if (c == '\n')
                        skipping_ = false;
                    else
                        block_ = Block::MidLine;
                    break;
                }
            }
            pending_.remove(0, i);
            if (skipping_)
                return std::nullopt;
        }
        // After a cut overlong line, the rest of it up to LF is thrown away.
        if (discardingLine_) {
            const qsizetype end = pending_.indexOf('\n');
            if (end < 0) {
                pending_.clear();
                return std::nullopt;
            }
            pending_.remove(0, end + 1);
            discardingLine_ = false;
        }
        const qsizetype end = pending_.indexOf('\n');
        if (end < 0) {
            if (pending_.size() <= MaxStatusLine)
                return std::nullopt;
            // A status line this long is no status line; its start is
            // judged, the rest goes unread.
            QByteArray line = pending_.left(MaxStatusLine);
            pending_.clear();
            discardingLine_ = true;
            return line;
        }
        // A line that does end is also cut to MaxStatusLine, and a trailing CR is removed.
        QByteArray line = pending_.left(qMin(end, MaxStatusLine));
        pending_.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        return line;
    }
}

void ReplyReader::skipBlock()
{
    skipping_ = true;
    block_ = Block::LineStart;
}

void ReplyReader::dropUnread()
{
    // During a skip the pending bytes are kept, so the rest of the block is still skipped and not
    // read as status lines.
    if (!skipping_) {
        pending_.clear();
        discardingLine_ = false;
    }
}

}  // namespace CheckText
