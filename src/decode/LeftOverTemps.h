#pragma once
// The temporary files of a decoder's run cut short (a crash, a kill, a
// power cut). A decoder overwrites its own pair when it next joins a file,
// but a run cut after its file was placed is finished by the next start
// without a decode: left alone, that pair would wait for the decoder's next
// file. Only the pair of the decoder itself is ever removed: a name of
// another ID may be another program's or the user's, and a copy on its way
// into the Downloads folder has a random name that nothing records.

#include <QString>
#include <QStringList>

#include <functional>

namespace decode {

// The joined and the decoded file of decoder `id` in the Parts folder.
QString JoinedTempPath(const QString& partsFolder, qint64 id);
QString DecodedTempPath(const QString& partsFolder, qint64 id);

// Removes the pair of decoder `id`; the caller makes sure that no window of
// that ID is at work. Only plain files go, and never a name that a row
// of the queue carries (`queued`). Returns the paths removed.
QStringList RemoveOwnTemps(const QString& partsFolder, qint64 id, const std::function<bool(const QString& name)>& queued);

}  // namespace decode
