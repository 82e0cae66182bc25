#pragma once
// Decoders for the two older article encodings. A joined file of UU or
// Base64 articles holds the encoded text once the article framing has been
// stripped; these turn it into the file's own bytes, streaming, so memory
// stays bounded whatever the size of the file.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <limits>

namespace decode {

// UU: the data lines between a "begin <mode> <name>" line and the "end"
// line. Without a begin line (its article missing) only lines whose length
// matches their count character are taken, so stray text is passed over.
// Writes `output` anew; returns the bytes written, -1 when a file cannot
// be read or written. `progress` follows the bytes written.
double DecodeUUFile(const QString& input, const QString& output, std::atomic<double>* progress = nullptr);

// Base64: every character of the alphabet is data, everything else is
// passed over; "=" ends a group. Same results as DecodeUUFile.
double DecodeBase64File(const QString& input, const QString& output, std::atomic<double>* progress = nullptr);

namespace detail {
// The same, reading the input `blockSize` bytes at a time (at least 1), so
// that tests can place block edges anywhere in the input.
double DecodeUUFileInBlocks(const QString& input, const QString& output, std::atomic<double>* progress,
                            qint64 blockSize);
double DecodeBase64FileInBlocks(const QString& input, const QString& output, std::atomic<double>* progress,
                                qint64 blockSize);
}  // namespace detail

// ---- A file's part files joined and decoded as the decoder does it, for
// the decoder itself and for whatever must tell a file is its work.

// Looks at an article for the file's encoding while none is known: the
// first article that shows one fixes it for the rest of the file, and
// those before it join unchanged. True when it looked.
bool TakeEncoding(QString& encoding, const QByteArray& article);

// The text an article adds to the joined file: without its UU or Base64
// framing where `encoding` says so, whole otherwise. At most its first
// `most` bytes, and the rest is not copied.
QByteArray JoinedText(const QString& encoding, const QByteArray& article,
                      qsizetype most = std::numeric_limits<qsizetype>::max());

// Decodes a joined file of `encoding` ("yEnc", "UU" or "Base64") into
// `output`: the bytes written, -1 when it cannot, for an encoding none of
// the three too. The yEnc decoder shows its progress on the decoder window
// `decoderId`, the others in `progress`.
double DecodeJoinedFile(const QString& encoding, const QString& joined, const QString& output, double decoderId,
                        std::atomic<double>* progress = nullptr);

// The most bytes DecodeJoinedFile can make of `size` bytes of joined text
// in `encoding`; for an encoding not yet known, the most any of the three
// can make. yEnc and Base64 never make more bytes than their text. A UU
// line stands for as many bytes as its count character says, however
// short: an encoder may cut the trailing blanks that stand for zero
// bytes, so one character can make 63 bytes.
qint64 LargestDecode(const QString& encoding, qint64 size);

}  // namespace decode
