#pragma once
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace jobs {

// A multi-column list whose last column holds a row ID and is hidden.
QTreeWidget* makeIdList(QWidget* parent, const QStringList& visibleHeaders);

// The hidden ID of a row of such a list, as decimal text.
QString rowID(const QTreeWidgetItem* row);
void setRowID(QTreeWidgetItem* row, const QString& id);
// The first row whose hidden ID is id; null when none.
QTreeWidgetItem* rowWithID(const QTreeWidget* list, const QString& id);

// The index of the selected row, the uppermost of several; -1 when none.
int selectedIndex(const QTreeWidget* list);

// The widths of the visible columns as "w0,w1,...", and back (spaces
// after the commas are allowed).
QString columnWidths(const QTreeWidget* list);
void setColumnWidths(QTreeWidget* list, const QString& widths);

// A name that can only stand for a direct child of a folder.
bool plainName(const QString& name);
// Whether the Downloads folder holds an item of that exact name.
bool presentInDownloads(const QString& name);

// Which job each run window was started for, across openings of its
// manager. A run window reports only its verdict; this lets the manager
// give the verdict to the job the window was started for, not to
// whichever job happens to read "Running" first.
class RunTies {
public:
    void tie(const QObject* window, qint64 jobID);
    // The job a window was started for; 0 when that job has been deleted
    // since; nothing when the manager did not start the window (or its
    // verdict was taken already).
    std::optional<qint64> jobOf(const QObject* window) const;
    void untie(const QObject* window);
    // The job's run window stays tied, to no job.
    void jobDeleted(qint64 jobID);
    // A window that is still there was started for the job.
    bool hasLiveWindow(qint64 jobID) const;

private:
    struct Tie {
        QPointer<const QObject> window;
        qint64 job;
    };
    void prune();
    std::vector<Tie> ties_;
};

}  // namespace jobs
