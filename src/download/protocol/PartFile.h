#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The part file of one article: the whole reply to ARTICLE, dot-stuffing
// undone, written under the connection's temporary name and then renamed,
// so that a part file never stands under its name half written.
namespace PartFile {

// Undoes NNTP dot-stuffing in place: every CR LF ".." becomes CR LF ".",
// left to right, matches not overlapping. The terminating "." line and
// lines after a bare LF are left as they are.
void Unstuff(QByteArray& text);

enum Outcome { Saved, Failed, RenameFailed };
struct Result {
    Outcome outcome = Failed;
    qint64 size = 0;               // of the part file, from the file system
    bool leftOverDeleted = false;  // a temporary file of an earlier save was removed
};

// Creates the folder when it is missing, deletes a left-over temporary
// file, writes the data to the temporary file in one write, closes it and
// renames it to the final name, replacing a file of that name (a part file
// left there by another article of the same file name included). A name the
// folder cannot hold ("/", NUL, "." or "..", too long) saves nothing; a
// failed write leaves no temporary file.
Result Save(const QString& folder, const QString& tempName, const QString& finalName, const QByteArray& data);

// Which article a part file holds, as its head names it. The head is the
// status line of the server's reply ("220 n <message-id> ...") and the
// headers up to the blank line.
enum class Holds {
    ThisArticle,   // the status line or the Message-ID header names the article
    OtherArticle,  // the head names an article, never this one
    NoArticle,     // the head names no article at all
};

// Whether a part file of that verdict may stand for the article. One that
// names no article is taken as the article's: nothing tells otherwise (the
// program itself always saves the status line). One that names another
// article never is.
inline bool StandsFor(Holds verdict) { return verdict != Holds::OtherArticle; }

// The bytes of a part file that are read for its head.
constexpr qsizetype kHeadBytes = 8192;

// The message-ids that a part file's head names: the status line's and the
// Message-ID header's, angle brackets taken off; empty where there is none.
struct Named {
    QByteArray status;
    QByteArray header;
    // Message-ids are compared byte for byte as the server gives them,
    // angle brackets around them left out on both sides.
    Holds judge(QByteArrayView messageID) const;
};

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
