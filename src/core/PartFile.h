#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QMultiHash>
#include <QString>
#include <QStringView>

// The part file of one article: its name in the Parts folder, how a name
// is read back, and what proves that a part file holds the article. Every
// place that makes, reads or judges a part file's name uses these.
namespace PartFile {

// The name of part `number` of the file `filename`: the file's name, "-p",
// the number with at least five digits (its sign before them when below
// zero) and ".txt". Part 7 of a.rar is a.rar-p00007.txt.
QString Name(const QString& filename, qint64 number);
// The same for a file name as the file system spells it.
QByteArray Name(const QByteArray& encodedFilename, qint64 number);

// What a name in the Parts folder tells: a name whose last eleven
// characters begin with "-p" (in any letter case) is a part file, and the
// name less those eleven characters is the name of its file. Shorter names
// are never part files, nor those of numbers past five digits.
constexpr qsizetype kSuffixSize = 11;  // "-pNNNNN.txt"
// The file name a part-file name belongs to; a null text when the name is
// not a part file's.
QString Owner(const QString& name);
// The same as a view into the name; a null view when it is not a part file's.
QStringView OwnerIn(QStringView name);
// The part number of a name that Owner accepts; -1 when its five
// characters after "-p" are no number.
qint64 NumberIn(QStringView name);

// Whether `name` is a part file of exactly `filename` (same letter case):
// the file's name, "-p", one or more digits, ".txt".
bool IsPartOf(QStringView name, QStringView filename);
// The name that part file takes when its file is renamed to `newFilename`:
// the number keeps its digits as they stand.
QString Renamed(const QString& name, const QString& filename, const QString& newFilename);

// Which article a part file holds, as its head names it. The head is the
// status line of the server's reply ("220 n <message-id> ...") and the
// headers up to the blank line.
enum class Holds {
    ThisArticle,   // the status line or the Message-ID header names the article
    OtherArticle,  // the head names an article, never this one
    NoArticle,     // the head names no article at all
};

// Whether a part file of that verdict may stand for the article: only one
// that names it. The program always saves the server's status line, so a
// part file that names no article (one left empty or cut short by a power
// cut, or a file of someone else's under the name) is fetched again, never
// joined.
inline bool StandsFor(Holds verdict) { return verdict == Holds::ThisArticle; }

// The bytes of a part file that are read for its head.
constexpr qsizetype kHeadBytes = 8192;

// The message-ids that a part file's head names: the status line's and the
// Message-ID header's, angle brackets taken off; empty where there is none.
struct Named {
    QByteArray status;
    QByteArray header;
    bool namesAny() const { return !status.isEmpty() || !header.isEmpty(); }
    // Message-ids are compared byte for byte as the server gives them,
    // angle brackets around them left out on both sides.
    Holds judge(QByteArrayView messageID) const;
};

// A file's articles by part number (one number may stand more than once).
using Articles = QMultiHash<qint64, QByteArray>;

// Whether a part file whose head names that stands for part `number` of a
// file with those articles: it names one of the articles listed under the
// number.
bool StandsFor(const Named& named, const Articles& articles, qint64 number);

// What the first bytes of a part file name (the whole file will do; only
// the first kHeadBytes are looked at).
Named NamedIn(QByteArrayView head);
// The same for the item of that name in an open folder (a descriptor of
// the folder), reading only its head; exists tells whether anything stands
// under the name. An item that cannot be read names nothing.
Named NamedAt(int folder, const char* name, bool& exists);

// The verdict on the part file at that path for the article of that
// message-id; a file that cannot be read names no article.
Holds JudgeFile(const QString& path, const QString& messageID);

}  // namespace PartFile
