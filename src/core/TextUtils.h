#pragma once
// Name, SQL-text and search helpers shared by the import, the decoders, the
// post-processing windows and the editors.

#include <QSet>
#include <QString>

#include <optional>

namespace db {
class Database;
}

namespace Code {

// Linux allows 255 bytes per file name. A cleaned name keeps at most this
// many UTF-8 bytes, so that it still fits with a duplicate suffix
// (".QV-DUPE0000") and a part-file suffix ("-p00000.txt") appended.
inline constexpr qsizetype MaxFileNameBytes = 255 - 12 - 11;

// The name with the characters that are unsafe in a file name or in our
// SQL removed, its rightmost MaxFileNameBytes bytes kept (never cutting a
// character), trimmed. Empty when nothing usable is left: never contains
// "/" or NUL, and is never "." or "..".
QString CleanFilename(const QString& name);

// The cleaned name, made unique against the queue (table NZBFiles) and the
// hold (table Hold: a held file keeps its name and its part files) with
// ".QV-DUPE" and the advanced Unknown counter ("0000" format). Empty when
// the name cannot be checked or numbered, or cleans to nothing; callers
// must not store an empty result. Opens its own connection; safe on any
// thread (messages are shown on the main thread).
QString FixFilename(const QString& name);

// To be called once a queued file's name has been changed or a queued file
// added, by everything but the import (a decoder's file renamed to the name
// in its body or in its PAR2 set, a rename by the user, a file moved back
// from the hold), after the change is committed: an import running
// meanwhile then reads the names again before its next name. A move into
// the hold or a held file cleared needs no call: the hold's names are read
// with the queue's, and a name read as taken stays taken.
void QueueNamesChanged();

// True when a queued file other than the row exceptID, or (withHeld) a held
// file, carries the name, letter case ignored. Run inside an immediate
// transaction when the name is to be written: the answer then holds until
// the commit. Throws db::Error.
bool NameTaken(db::Database& conn, const QString& name, qint64 exceptID = -1, bool withHeld = true);

// Names taken in the queue and the hold, letter case ignored as FixFilename
// ignores it,
// for naming many files in a row: the queue's names are read once instead
// of being searched once per name (a search that cannot use an index), and
// read again only when QueueNamesChanged was called since.
class TakenNames {
public:
    // Reads every name of tables NZBFiles and Hold through conn. Throws
    // db::Error.
    void load(db::Database& conn);
    // Adds the queue's names again when they changed since the last read.
    // Names read before stay taken: at worst a name is numbered that
    // needed not be. Throws db::Error.
    void refresh(db::Database& conn);
    // True when another connection (or process) has committed anything
    // since the names were last read: only then can a name read as free
    // have been taken. Throws db::Error.
    bool committedElsewhere(db::Database& conn) const;
    bool contains(const QString& name) const { return folded_.contains(name.toCaseFolded()); }
    void insert(const QString& name) { folded_.insert(name.toCaseFolded()); }

private:
    void read(db::Database& conn);
    static qint64 dataVersion(db::Database& conn);
    QSet<QString> folded_;
    quint64 seenChanges_ = 0;
    qint64 dataVersion_ = -1;
};

// FixFilename for a run of names on an open connection: the name is made
// unique against taken (the queue's names, read again when they changed,
// plus the names given since) and, unlike a single call, a numbered name is
// checked as well; the result joins taken. Empty when the name cleans to
// nothing; nullopt (the user told) when a duplicate cannot be numbered or
// the queue's names cannot be read again.
std::optional<QString> FixFilename(const QString& name, db::Database& conn, TakenNames& taken);

// Advances the counter of table Unknown, shared by the duplicate suffixes
// and the "Unknown-" names, and reads the new value as one step (within the
// caller's transaction when one is open). False when it cannot be advanced
// or read.
bool NextUnknownCounter(db::Database& conn, qint64& value);

// Removes every "|", double quote and "'", then the leading spaces.
QString CleanSQLString(const QString& text);

// The first of "|", "[", "]", double quote, "'" (in that order) that occurs
// anywhere in the text, as a one-character text; empty when none does.
QString BadSQLChar(const QString& text);

// Position (from 1) of the last occurrence of find in text, letter case
// ignored; 0 when absent or when either text is empty.
qint64 InstrRev(const QString& text, const QString& find);

// Resolves the fifteen XML character references for &, <, >, ' and the
// double quote, ampersand first, so doubly escaped text comes out plain.
QString RemoveXMLEscapeSequences(const QString& text);

// The absolute path of a file, as the par2 and unrar runs are given it.
// GetFixedPath2 ends in the display name, which on Linux is the file name.
QString GetFixedPath(const QString& file);
QString GetFixedPath2(const QString& file);

// True for ".nzb", ".sfv", ".nfo" and ".srr" names (case ignored).
bool IsAncillary(const QString& name);

}  // namespace Code
