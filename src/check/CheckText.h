#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Text rules of the availability check: the entries of a queued file's part
// list, part-file names, the share shown in the status line, and the
// reading of a server's replies.
namespace CheckText {

// One entry of the part list: number "-" byte count "-" message-id.
struct Entry {
    qint64 number = 0;
    double bytes = 0;
    QString messageID;
};

// Cuts an entry at its first "-" and at the next "-" after it; the whole
// rest is the message-id, "-" and all. Nothing for an entry without two
// "-", without a message-id, or with a message-id that could not be sent
// as one command line (CR, LF or NUL in it).
std::optional<Entry> ParseEntry(QStringView entry);

// The part file of an article (PartFile::Name).
QString PartFileName(const QString& filename, qint64 number);

// A share in percent with one decimal and no zero before the point:
// 25 gives "25.0", 0.5 gives ".5", anything under 0.05 gives ".0".
QString Percent(double share);

// Whether a newsgroup name can be sent as one command line.
bool SendableLine(QStringView text);

// Gathers a connection's replies from the bytes it receives, one status
// line at a time. The lines of a multi-line reply are skipped, as they
// arrive, once the caller has said that its status line opened one. Holds
// at most one status line's worth of unread bytes beyond the data of the
// current arrival, so a reply that never ends costs no memory.
class ReplyReader {
public:
    // The longest status line kept; the rest of a longer line is dropped.
    static constexpr qsizetype MaxStatusLine = 512;

    // Adds received bytes.
    void feed(QByteArrayView data);
    // The next complete status line, without its line end; nothing until
    // one has arrived in full.
    std::optional<QByteArray> next();
    // The status line just taken opened a multi-line reply: its lines up to
    // the dot line are skipped.
    void skipBlock();
    // Drops the unread bytes that belong to no reply still expected (those
    // of a block being skipped stay).
    void dropUnread();
    // Bytes held for later.
    qsizetype held() const { return pending_.size(); }
    bool skipping() const { return skipping_; }

private:
    enum class Block { MidLine, LineStart, Dot, DotCR };
    QByteArray pending_;
    bool skipping_ = false;
    bool discardingLine_ = false;  // the tail of an over-long status line
    Block block_ = Block::LineStart;
};

}  // namespace CheckText
