#pragma once
// Decoders for the two older article encodings. A joined file of UU or
// Base64 articles holds the encoded text once the article framing has been
// stripped; these turn it into the file's own bytes, streaming, so memory
// stays bounded whatever the size of the file.

#include <QString>

#include <atomic>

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

}  // namespace decode
