/*
 * Cuts output pieces into lines: feed joins the held-back tail to each new piece and keeps the new
 * unfinished tail, afterCR_ carries a CR that ended one piece into the next, and flush hands that
 * tail over at the end.
 */
#include "platform/ToolOutput.h"

namespace platform {
namespace {
// A line that never ends is handed over in pieces of this size.
constexpr qsizetype kMaxLine = 1 << 20;
}  // namespace

void OutputLines::feed(const QByteArray& piece, QStringList& lines)
{
    QByteArray data = pending_ + piece;
    pending_.clear();
    qsizetype start = 0;
    // A CR ended the last piece, so a LF at the front of this one finishes that line end: "a\r"
    // then "\nb" gives one line "a", with no empty line between.
    if (afterCR_ && !data.isEmpty() && data.front() == '\n')
        start = 1;
    afterCR_ = false;
    for (qsizetype i = start; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r')
            continue;
        lines << QString::fromUtf8(data.constData() + start, i - start);
        if (c == '\r') {
            if (i + 1 < data.size()) {
                if (data.at(i + 1) == '\n')
                    ++i;
            } else {
                afterCR_ = true;
            }
        }
        start = i + 1;
    }
    pending_ = data.mid(start);
    if (pending_.size() > kMaxLine) {
        lines << QString::fromUtf8(pending_);
        pending_.clear();
    }
}

bool OutputLines::flush(QStringList& lines)
{
    if (pending_.isEmpty())
        return false;
    lines << QString::fromUtf8(pending_);
    pending_.clear();
    return true;
}

void OutputLines::clear()
{
    pending_.clear();
    afterCR_ = false;
}

}  // namespace platform
