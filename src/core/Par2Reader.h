#pragma once
// Lists the files a PAR2 set describes, from the File Description packets of
// one of its files, so that files posted under meaningless names can be
// matched to the names the set records for them.

#include <QString>
#include <QStringList>

namespace Code {

// The reader scans the file in blocks of this many bytes, so memory stays
// bounded whatever the size of a recovery volume.
inline constexpr qint64 Par2ScanBlock = 256 * 1024;

// Appends, for every File Description packet whose frame and MD5 are sound,
// in packet order, the file's name to names and its MD5-16K value (32
// upper-case hex digits of the first-16-KB MD5, "-", the length in decimal)
// to values. A name that can't be used as a plain file name (empty, ".",
// "..", holding "/") gives no entry. A failure to open or read the file is
// logged and ends the reading; the entries found so far stay.
void ExtractFilesFromPAR2(const QString& par2File, QStringList& names, QStringList& values);

}  // namespace Code
