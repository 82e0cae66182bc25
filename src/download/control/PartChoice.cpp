// What a free connection does next: leave the run, wait for parts, skip a
// part already present, or fetch the next part of its own stack.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/DebugLog.h"
#include "download/protocol/PartFile.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QLabel>

#include <stdexcept>

namespace {

// Whether the folder holds an item of that name. A name the folder cannot
// hold counts as absent; a folder that is not set at all is a failure.
bool present(const QString& folder, const QString& name)
{
    if (folder.isEmpty())
        throw std::runtime_error("folder not set");
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return false;
    const QFileInfo item(folder + QLatin1Char('/') + name);
    return item.exists() || item.isSymLink();
}

// A text that goes into a command line must not end the line early.
bool fitsCommand(const QString& text)
{
    return !text.isEmpty() && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))
        && !text.contains(QChar(0));
}

}  // namespace

void Downloader::GetNext(int i)
{
    const QString place = QStringLiteral("GetNext(") + QString::number(i) + QStringLiteral(")");
    try {
        if (!hasConnection(i))
            return;
        NewsServer& server = *aServers[i];
        if (Code::StopFlag) {
            Code::WriteDebug(place, QStringLiteral("Logging off. StopFlag set."));
            server.State = QStringLiteral("Stop");
            LogOff(i);
            return;
        }
        if (!boxOn[i]->isChecked()) {
            Code::WriteDebug(place, QStringLiteral("Logging off. User un-checked box."));
            LogOff(i);
            return;
        }
        if (errorCount(i) >= Code::ServerErrorLimit) {
            server.State = QStringLiteral("Suspended");
            SetResumeTime(i);
            Code::WriteDebug(place, QStringLiteral("Logging off. Error limit exceeded."));
            LogOff(i);
            return;
        }
        // A part still in hand (nothing should leave one) is fetched again
        // rather than dropped for the next one.
        if (!holdsPart(i)) {
            if (server.aStack.empty()) {
                if (Code::AllFilesDone) {
                    Code::WriteDebug(place, QStringLiteral("Logging off. No more parts."));
                    LogOff(i);
                } else {
                    showState(i, QStringLiteral("No parts queued."));
                    Code::WriteDebug(place, QStringLiteral("No parts queued."));
                    aCallGetNext[i] = true;
                }
                return;
            }
            aParts[i] = server.aStack.back();
            server.aStack.pop_back();
            if (!aParts[i]) {
                aCallGetNext[i] = true;
                Code::WriteDebug(place, QStringLiteral("No parts on server stack."));
                return;
            }
        }
        Part& part = *aParts[i];
        showFile(i, QStringLiteral("Part ") + QString::number(part.Number).rightJustified(4, QLatin1Char('0'))
                        + QStringLiteral(" of ") + part.Filename);
        stFilename[i]->repaint();
        const QString partText = part.Filename + QStringLiteral("-") + QString::number(part.Number);
        Code::WriteDebug(place, QStringLiteral("Server ") + QString::number(i) + QStringLiteral(" working on Part ")
                                    + partText);

        if (present(Code::fDownloads.get(), part.Filename)) {
            Code::WriteDebug(place, QStringLiteral("Already have in Downloads folder: Part ") + partText);
            QueueRemoveFromActiveParts(part.MessageID);
            aParts[i] = nullptr;
            aCallGetNext[i] = true;
            return;
        }
        const QString partFile = PartFileName(part);
        if (present(Code::fParts.get(), partFile)) {
            // Only a part file of this very article stands for it. One that
            // another article of the same file name left (a file of that
            // name cleared earlier), or one that names no article, is
            // fetched over: the save replaces it.
            const PartFile::Holds verdict =
                PartFile::JudgeFile(Code::fParts.get() + QLatin1Char('/') + partFile, part.MessageID);
            if (PartFile::StandsFor(verdict)) {
                Code::WriteDebug(place, QStringLiteral("Already have in Parts folder:") + partFile
                                            + QStringLiteral(" - ") + partText);
                QueueRemoveFromActiveParts(part.MessageID);
                aParts[i] = nullptr;
                aCallGetNext[i] = true;
                return;
            }
            Code::WriteDebug(place, (verdict == PartFile::Holds::NoArticle
                                         ? QStringLiteral("Part file naming no article in Parts folder, fetching: ")
                                         : QStringLiteral("Part file of another article in Parts folder, fetching: "))
                                        + partFile + QStringLiteral(" - ") + partText);
        }
        // A part that no server could be asked for, or whose part file
        // could not be named, is dropped from the run instead of failing
        // on every server in turn.
        if (!fitsCommand(part.MessageID) || part.MessageID.contains(QLatin1Char(' '))
            || part.Filename.isEmpty() || part.Filename.contains(QLatin1Char('/'))
            || part.Filename.contains(QChar(0))) {
            Code::WriteDebug(place, QStringLiteral("Can't fetch part: ") + partText);
            QueueRemoveFromActiveParts(part.MessageID);
            aParts[i] = nullptr;
            aCallGetNext[i] = true;
            return;
        }

        if (!server.SetGroup || part.aGroups.isEmpty()) {
            GetArticle(i);
            return;
        }
        // A part whose groups were all refused elsewhere starts again from
        // its first group here.
        if (part.iGroups < 0 || part.iGroups >= part.aGroups.size())
            part.iGroups = 0;
        const QString group = part.aGroups.at(part.iGroups);
        if (!fitsCommand(group) || group.compare(aNewsgroup[i], Qt::CaseInsensitive) == 0) {
            GetArticle(i);
            return;
        }
        aNewsgroup[i] = group;
        SelectGroup(i, group);
    } catch (...) {
        Code::WriteDebug(place, QStringLiteral("Logging off after error. Maybe a stack overflow."));
        if (hasConnection(i))
            LogOff(i);
    }
}
