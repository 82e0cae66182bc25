// Loading the check list: the queued files that still need articles, one
// check record per article, then the connections to every server.

#include "check/CheckFiles.h"

#include "check/CheckList.h"
#include "check/CheckText.h"
#include "core/Code.h"
#include "decode/PlacementRecord.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/NewsSocket.h"
#include "queue/QueueText.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <stdexcept>

namespace {

// One article from a file's part list, with whether its part file is already saved.
struct Needed {
    CheckText::Entry entry;
    bool onDisk = false;
};

// The file's articles in the order of its part list, each marked when its
// part file is already in the Parts folder.
std::vector<Needed> articlesOf(const QString& filename, const QString& parts)
{
    std::vector<Needed> out;
    std::vector<QByteArray> names;
    std::vector<QString> ids;
    // Only articles whose name the Parts folder can hold are asked about, so askedFor maps each
    // answer back to its article. For example, with three entries where the second's name fails,
    // askedFor is {0, 2}.
    std::vector<size_t> askedFor;  // index in out of each name
    for (QStringView text : QStringView(parts).split(QLatin1Char('\t'))) {
        const std::optional<CheckText::Entry> entry = CheckText::ParseEntry(text);
        // Entries that ParseEntry rejects are dropped and are not counted as needed.
        if (!entry)
            continue;
        out.push_back({*entry, false});
        // A name the Parts folder cannot hold has no part file.
        const QString name = CheckText::PartFileName(filename, entry->number);
        if (QueueText::FolderItem(Code::fParts.get(), name)) {
            names.push_back(QFile::encodeName(name));
            ids.push_back(entry->messageID);
            askedFor.push_back(out.size() - 1);
        }
    }
    // A part file that another article of this file name left is not this
    // article's: the article is still checked.
    const std::vector<char> exists = QueueText::SavedParts(Code::fParts.get(), names, ids);
    for (size_t n = 0; n < exists.size(); ++n)
        out[askedFor[n]].onDisk = exists[n] != 0;
    return out;
}

QStringList groupsOf(const QString& groups)
{
    QStringList out;
    // Without this return, splitting an empty string would give one empty name, which SendableLine
    // accepts.
    if (groups.isEmpty())
        return out;
    // Keeps only names SendableLine accepts, that is, with no CR, LF or NUL.
    for (const QString& g : groups.split(QLatin1Char(',')))
        if (CheckText::SendableLine(g))
            out << g;
    return out;
}

}  // namespace

void CheckFiles::LoadTimer_Action()
{
    // LoadFiles pumps events, so the window may be destroyed inside it. In that case the timer
    // must not be touched.
    QPointer<CheckFiles> self(this);
    LoadFiles();
    if (self)
        LoadTimer->stop();
}

// Reads the queue in TheOrder with its own database connection. Each file that is not recorded as
// done and not in Downloads gets a row, and each of its articles not on disk gets one Part2 record
// in HeadStack. After that, every connection starts connecting.
void CheckFiles::LoadFiles()
{
    QPointer<CheckFiles> self(this);
    db::Database conn;
    if (!conn.open(Code::fGlobalDB)) {
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        return;
    }
    try {
        const db::Rows files =
            conn.query(QStringLiteral("Select ID, Filename, Parts, Groups, MD5hash16 from NZBFiles Order by TheOrder"));
        if (files.empty()) {
            // With an empty queue the status keeps its first text.
            platform::Desktop::beep();
            return;
        }
        bar->setValue(0);
        bar->setMaximum(static_cast<int>(qMin<size_t>(files.size(), INT_MAX)));

        for (const db::Row& rec : files) {
            if (StopFlag) {
                pbStop->setEnabled(false);
                return;
            }
            // A missing folder throws into the catch, which ends the loading without a message.
            if (Code::fDownloads.isEmpty() || Code::fParts.isEmpty())
                throw std::runtime_error("no folders");
            const QString filename = rec.text(QStringLiteral("Filename"));
            // A file finished once needs nothing, wherever it went since.
            if (!decode::RecordedDoneValue(rec.value(QStringLiteral("MD5hash16")))
                && !QueueText::FolderItemExists(Code::fDownloads.get(), filename).value_or(false)) {
                QTreeWidgetItem* row = nullptr;
                qint64 needed = 0;
                const QStringList groups = groupsOf(rec.text(QStringLiteral("Groups")));
                for (const Needed& a : articlesOf(filename, rec.text(QStringLiteral("Parts")))) {
                    if (a.onDisk)
                        continue;
                    // The row is made at the first needed article, so a file whose articles are
                    // all on disk gets no row. Columns 2 and 3 start blank.
                    if (!row) {
                        row = List->addRow(filename);
                        CheckList::setCellOf(row, 2, QString());
                        CheckList::setCellOf(row, 3, QString());
                        CheckList::setCellOf(row, CheckList::kFileID, rec.text(QStringLiteral("ID")));
                    }
                    ++needed;
                    auto part = std::make_shared<Part2>();
                    part->MessageID = a.entry.messageID;
                    part->Number = a.entry.number;
                    part->Filename = filename;
                    part->Bytes = a.entry.bytes;
                    part->aGroups = groups;
                    part->iGroups = 0;
                    // Keeps the first index for each message id. For example, an id in records 4
                    // and 9 maps to 4, while both records are still pushed.
                    if (!firstById_.contains(part->MessageID))
                        firstById_.insert(part->MessageID, static_cast<qsizetype>(HeadStack.size()));
                    HeadStack.push_back(std::move(part));
                    ++TotalParts;
                }
                if (row)
                    CheckList::setCellOf(row, 1, QString::number(needed));
            }
            bar->setValue(bar->value() + 1);
            // Pumps events for up to 50 ms per file, so Stop and closing can take effect between
            // files.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            if (!self || closing_)
                return;
        }
        List->scrollToTop();
        List->repaint();
        bar->setValue(0);
        // No rows means every file was done or fully on disk.
        if (List->rowCount() == 0) {
            stStatus->setText(QStringLiteral("All files found in Downloads folder."));
            return;
        }
        // The bar switches from counting files to a scale of 100.
        bar->setMaximum(100);
        stStatus->setText(QStringLiteral("Logging on to server(s)..."));
        stStatus->repaint();

        // When there are no connections, iServers is -1 and nothing starts.
        for (qint64 i = 0; i <= iServers; ++i) {
            if (StopFlag) {
                pbStop->setEnabled(false);
                return;
            }
            NewsServer& server = *aServers.at(static_cast<size_t>(i));
            aNewsgroup.at(static_cast<size_t>(i)).clear();
            server.aStack.clear();
            platform::NewsSocket* socket = news.at(static_cast<size_t>(i));
            socket->setAddress(server.URL);
            socket->setPort(server.Port);
            socket->setSecure(server.SSL != platform::NewsSocket::Plain);
            if (server.SSL != platform::NewsSocket::Plain)
                socket->setConnectionType(server.SSL);
            server.State = QStringLiteral("Connecting");
            stStatus->setText(QStringLiteral("Logging on to ") + server.Name + QLatin1Char(' ')
                              + Code::SSLCodeToString(server.SSL) + QStringLiteral("..."));
            stStatus->repaint();
            // The deadline is set before connecting, so a server that never greets is caught by
            // tDeadline.
            SetDeadline(i);  // the greeting is awaited like any reply
            tDeadline->start();
            socket->connectToServer();
        }
    } catch (...) {
        // The loading ends where it failed; what it made stays.
    }
}

bool CheckFiles::List_CompareRows(const QTreeWidgetItem* row1, const QTreeWidgetItem* row2, int column, int& result)
{
    if (column < 1 || column > 3)
        return false;
    const double second = QueueText::Val(CheckList::cellOf(row2, column));
    const double first = QueueText::Val(CheckList::cellOf(row1, column));
    // Compares numerically, not as text: "12" against "9" gives 1. Equal values give -1, never 0.
    result = first > second ? 1 : -1;
    return true;
}
