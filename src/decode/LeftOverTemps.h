#pragma once
// The temporary files of a decoder's run cut short (a crash, a kill, a
// power cut). A decoder overwrites its own pair when it next joins a file,
// but a run cut after its file was placed is finished by the next start
// without a decode, and a decoder that is never used again (its row
// deleted) never joins again: left alone, those files stay for good.

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace decode {

// The decoder ID that a name of the Parts folder carries when it is one of
// a decoder's temporary files exactly as the decoder names them:
// "DecoderTemp" or "QVRA-temp-", the ID in decimal digits, ".txt".
std::optional<qint64> DecoderTempId(const QString& name);

// Whether a name of the Downloads folder is the hidden name under which a
// decoded file copied across file systems waits for its rename.
bool IsIncomingCopyName(const QString& name);

struct LeftOverScope {
    QString partsFolder;
    QString downloadsFolder;
    QSet<qint64> busyIds;      // decoders at work: their files are in use
    bool anyWorker = true;     // a copy in the Downloads folder may be in use
    // A name that a row of the queue carries is that row's, whatever it
    // looks like.
    std::function<bool(const QString& name)> queued;
};

// Removes the decoders' temporary files that no decoder at work uses, and
// never a file of another name. Returns the paths removed.
QStringList RemoveLeftOverTemps(const LeftOverScope& scope);

}  // namespace decode
