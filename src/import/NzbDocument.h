#pragma once
// The posted files of one NZB document, read with pugixml.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// What one <file> element holds, in the queue's own formats.
struct NzbFileContent {
    QString Groups;  // newsgroups in document order, joined by ","
    // One entry per segment, in document order: number "-" bytes "-"
    // message-id, entries joined by a tab.
    QString Parts;
    qint64 TotalParts = 0;
    qint64 TotalBytes = 0;  // whole number, cut toward zero after each addition
};

class NzbDocument {
public:
    enum class Read {
        Ok,
        UnexpectedChild,  // a child of <file> other than <groups> or <segments>
        Malformed,        // a group or segment without text, a segment that is no element
    };
    // Texts taken for the queue (subject, newsgroups, message-ids) pass
    // through this after the reader has resolved the document's own
    // references.
    using Unescape = std::function<QString(const QString&)>;

    NzbDocument();
    ~NzbDocument();
    NzbDocument(const NzbDocument&) = delete;
    NzbDocument& operator=(const NzbDocument&) = delete;

    // Parses the document (taking over the buffer) and selects "/nzb/file".
    // False when the text is not well-formed XML; error() says why.
    bool load(QByteArray data);
    QString error() const { return error_; }

    qsizetype fileCount() const;
    // The "subject" attribute of file i (empty when absent), unescaped.
    QString subject(qsizetype i, const Unescape& unescape) const;
    Read readContent(qsizetype i, NzbFileContent& out, const Unescape& unescape) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QString error_;
};

// The numeric value at the start of a text: optional blanks and sign,
// digits with an optional fraction and exponent; 0 when the text does not
// begin with a number.
double LeadingNumber(const char* text);
