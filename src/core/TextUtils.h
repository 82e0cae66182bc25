#pragma once
// Name, SQL-text and search helpers shared by the import, the decoders, the
// post-processing windows and the editors.

#include <QString>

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

// The cleaned name, made unique against the queue (table NZBFiles) with
// ".QV-DUPE" and the advanced Unknown counter ("0000" format). Empty when
// the name cannot be checked or numbered, or cleans to nothing; callers
// must not store an empty result. Opens its own connection; safe on any
// thread (messages are shown on the main thread).
QString FixFilename(const QString& name);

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
