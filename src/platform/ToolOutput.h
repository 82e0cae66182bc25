#pragma once
#include <QByteArray>
#include <QStringList>

namespace platform {

// Cuts a tool's output, read from its output file a piece at a time, into
// lines. A line ends at LF, CR or CR LF (a CR LF may be split between two
// pieces); the unfinished end of a piece waits for the rest of its line, so
// a name is never seen cut in two. Text is read as UTF-8.
class OutputLines {
public:
    // Appends the lines that the piece completes.
    void feed(const QByteArray& piece, QStringList& lines);
    // The tool has ended: a last line without a line end becomes a line.
    // True when there was one.
    bool flush(QStringList& lines);
    bool hasPending() const { return !pending_.isEmpty(); }
    void clear();

private:
    QByteArray pending_;
    // The last byte seen was a CR: a LF next belongs to the same line end.
    bool afterCR_ = false;
};

}  // namespace platform
