#pragma once
// The note a queue row carries while its decoded file is being placed.
//
// Between the moment a decoder places a file in the Downloads folder and
// the moment the queue records it done, a cut (a crash, a kill) would
// leave a finished file the queue does not know, perhaps already under the
// name its articles gave it. So before the file takes any name there, the
// row's Path receives the path the file will end with; MD5hash16 still
// says "none". The queue's completion overwrites Path, and the next load
// finishes a completion whose note it finds.

#include <QString>
#include <QVariant>

namespace decode {

// Notes finalPath on the row of queueName, while that row is not done.
// Opens a connection of its own (the decoder's worker calls it); false
// when nothing could be noted.
bool RecordPlacement(const QString& queueName, const QString& finalPath);

// Takes the note back: the file was not placed after all.
void ClearPlacement(const QString& queueName);

// Whether a row's MD5hash16 says its file is not done yet.
bool NotDoneValue(const QVariant& md5hash16);

// Whether a row's MD5hash16 records its file done: an MD5-16K value (32
// upper-case hex digits, "-", the length in decimal), which only a
// completion that read its file writes. Anything else proves nothing.
bool RecordedDoneValue(const QVariant& md5hash16);

}  // namespace decode
