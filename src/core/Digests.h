#pragma once
// Digests of file content: the MD5 of a file's first 16 KB (matched against
// the hashes a PAR2 set records) and the CRC-32 that SFV lists carry.

#include <QByteArray>
#include <QString>

namespace Code {

// MD5 of the file's first 16384 bytes (the whole file when shorter) as 32
// upper-case hexadecimal digits; "" when the file can't be read. The caller
// appends "-" and the file's length to form the MD5-16K value.
QString CalcMD5hash16(const QString& file);

// Two upper-case hexadecimal digits per byte, in order.
QString Str2Hex(const QByteArray& bytes);

// CRC-32 (the checksum of SFV lists) of the whole file as eight upper-case
// hexadecimal digits; "" when the path names no regular file or the file is
// empty. The file is only read. A read error throws std::runtime_error.
QString CalcCRC(const QString& path);

}  // namespace Code
