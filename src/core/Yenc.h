#pragma once
#include <QString>

#include <cstddef>

namespace Code {

// Decodes the joined article file of one posted file into `output` (created
// anew): everything outside the "=ybegin" ... "=yend" stretches and the yEnc
// keyword lines are passed over, the data bytes are decoded and appended.
// Returns the number of bytes written, 0 when the input ends within its first
// seven bytes without a line break, -1 when a file operation fails or a
// keyword line is longer than 5000 characters. Progress goes into
// `DecodeFileLength` of the open Decoder window whose ID equals `decoderId`.
// Runs on the calling thread.
double DecodeYencFile(const QString& input, const QString& output, double decoderId);

namespace detail {
// DecodeYencFile reading the input `blockSize` bytes at a time (at least 1),
// so that tests can place block edges anywhere in the input.
double DecodeYencFileInBlocks(const QString& input, const QString& output, double decoderId,
                              std::size_t blockSize);
}  // namespace detail

}  // namespace Code
