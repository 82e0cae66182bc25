/*
 * Runs an import window: a two-column list of NZB files, filled by file and folder choosers or by
 * drops on the two DropButtons, and a Start button that hands the listed paths to an NZBParse
 * worker on a Task thread. The worker reports through hooks that become UpdateUIEvent maps, which
 * taskGUI_UpdateUI applies to the two progress bars, while a one-second timer polls Code flags to
 * disable the screen, follow the file in work and close the window. Once started_ is set no second
 * run starts in this window: paths handed to ImportOne wait in s_deferred for a run of their own
 * after the window is destroyed, or in finishForQuit. endRun stops a running worker and waits for
 * it whenever the window closes or is destroyed.
 */
#include "import/ImportNZB.h"

#include "app/Welcome.h"
#include "app/Notices.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/MainThreadMessage.h"
#include "core/Task.h"
#include "core/TextUtils.h"
#include "download/window/Downloader.h"
#include "import/NZBParse.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/DocumentTypes.h"
#include "platform/DropControls.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include <limits>
#include <utility>

namespace {

// The design size that layoutControls measures every offset from.
constexpr int kFormWidth = 640;
constexpr int kFormHeight = 322;

// A QProgressBar takes int; a report of 5000000000 becomes 2147483647.
int clampInt(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Both buttons take items of the type "special/any": files and folders alike.
QStringList localPaths(const QMimeData* mime) { return platform::droppedFiles(mime, FileTypes::kSpecialAny); }

// An entry as the folder listing gives it, a link followed to its target.
QFileInfo followed(const QFileInfo& entry)
{
    // A link is replaced by its target, so the existence and folder checks in addFolder test the
    // target; a broken link yields an empty path, which does not exist.
    if (entry.isSymLink())
        return QFileInfo(entry.canonicalFilePath());
    return entry;
}

}  // namespace

DropButton::DropButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAcceptDrops(true);
}

// A drag carrying no local path is refused.
void DropButton::dragEnterEvent(QDragEnterEvent* event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// Accepting on every move keeps the drop allowed while the pointer moves over the button.
void DropButton::dragMoveEvent(QDragMoveEvent* event)
{
    if (!localPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

// onDrop is called even when no path was found; without an onDrop nothing happens.
void DropButton::dropEvent(QDropEvent* event)
{
    const QStringList paths = localPaths(event->mimeData());
    event->acceptProposedAction();
    if (onDrop)
        onDrop(paths);
}

ImportNZB::ImportNZB()
{
    setWindowTitle(QStringLiteral("Import NZB File(s)"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint);
    resize(kFormWidth, kFormHeight);
    setMinimumSize(640, 200);
    setMaximumSize(32000, 32000);

    list = new QTreeWidget(this);
    list->setColumnCount(2);
    list->setRootIsDecorated(false);
    list->setItemsExpandable(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setDragDropMode(QAbstractItemView::NoDragDrop);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->header()->setSectionResizeMode(QHeaderView::Interactive);
    list->header()->setSectionsClickable(false);
    list->header()->setDefaultSectionSize(300);
    list->header()->setStretchLastSection(true);
    QFont listFont = platform::Fonts::system(12);
    list->setFont(listFont);
    // The filter turns Delete into Clear; see eventFilter.
    list->installEventFilter(this);

    pbImportFile = new DropButton(QStringLiteral("Import File"), this);
    pbImportFile->setToolTip(QStringLiteral("You can also drag-and-drop files from your desktop."));
    pbImportFolder = new DropButton(QStringLiteral("Import Folder"), this);
    pbImportFolder->setToolTip(QStringLiteral("You can also drag-and-drop folders from your desktop."));
    pbClear = new QPushButton(QStringLiteral("Clear"), this);
    pbClearAll = new QPushButton(QStringLiteral("Clear All"), this);
    pbHelp = new QPushButton(QStringLiteral("Help"), this);
    pbStart = new QPushButton(QStringLiteral("Start"), this);
    // Return starts the import.
    pbStart->setDefault(true);
    pbStart->setAutoDefault(true);
    Bar2 = new QProgressBar(this);
    Bar2->setToolTip(QStringLiteral("Overall progress"));
    Bar = new QProgressBar(this);
    Bar->setToolTip(QStringLiteral("Current file progress"));
    // Both bars start at 0 of 100 until setBarMaximum gives them a real range.
    for (QProgressBar* bar : {Bar2, Bar}) {
        bar->setTextVisible(false);
        bar->setRange(0, 100);
        bar->setValue(0);
    }

    // Each entry holds a control, its design rectangle and the edges it follows; layoutControls
    // and AdjustForMac read only these records.
    placed_ = {
        {list, QRect(20, 20, 600, 202), true, true, true, true},
        {pbImportFile, QRect(20, 234, 80, 22), true, false, false, true},
        {pbImportFolder, QRect(109, 234, 95, 22), true, false, false, true},
        {pbClear, QRect(255, 234, 69, 22), true, false, false, true},
        {pbClearAll, QRect(333, 234, 69, 22), true, false, false, true},
        {pbHelp, QRect(470, 234, 69, 22), false, false, true, true},
        {pbStart, QRect(551, 234, 69, 22), false, false, true, true},
        {Bar2, QRect(20, 269, 600, 15), true, false, true, true},
        {Bar, QRect(20, 293, 600, 15), true, false, true, true},
    };
    layoutControls();

    // Wraps a member function in a guard named after its place; the returned lambda holds the
    // member pointer and is what each connect calls.
    auto guarded = [this](const char* place, auto fn) {
        return [this, place, fn] { platform::guard(QString::fromLatin1(place), [this, fn] { (this->*fn)(); }); };
    };
    connect(pbImportFile, &QPushButton::clicked, this, guarded("ImportNZB.pbImportFile.Action", &ImportNZB::pbImportFile_Action));
    connect(pbImportFolder, &QPushButton::clicked, this,
            guarded("ImportNZB.pbImportFolder.Action", &ImportNZB::pbImportFolder_Action));
    connect(pbClear, &QPushButton::clicked, this, guarded("ImportNZB.pbClear.Action", &ImportNZB::pbClear_Action));
    connect(pbClearAll, &QPushButton::clicked, this, guarded("ImportNZB.pbClearAll.Action", &ImportNZB::pbClearAll_Action));
    connect(pbHelp, &QPushButton::clicked, this, guarded("ImportNZB.pbHelp.Action", &ImportNZB::pbHelp_Action));
    connect(pbStart, &QPushButton::clicked, this, guarded("ImportNZB.pbStart.Action", &ImportNZB::pbStart_Action));
    pbImportFile->onDrop = [this](const QStringList& paths) {
        platform::guard(QStringLiteral("ImportNZB.pbImportFile.DropObject"), [&] { pbImportFile_DropObject(paths); });
    };
    pbImportFolder->onDrop = [this](const QStringList& paths) {
        platform::guard(QStringLiteral("ImportNZB.pbImportFolder.DropObject"), [&] { pbImportFolder_DropObject(paths); });
    };

    // The worker's state lives as long as the thread that uses it.
    taskGUI = new Task(this);
    // Each UpdateUI call becomes a one-key map for the Task, which reaches taskGUI_UpdateUI
    // through UpdateUIEvent; StopRequested reads the Task's kill request, so Kill in endRun
    // reaches the parser.
    NZBParse::Hooks hooks;
    Task* task = taskGUI;
    hooks.UpdateUI = [task](const QString& key, qint64 value) {
        QVariantMap arguments;
        arguments.insert(key, value);
        task->UpdateUI(arguments);
    };
    hooks.Message = [](const QString& text) { Code::MessageOnMainThread(text); };
    hooks.StopRequested = [task] { return task->KillRequested(); };
    // The run handler holds its own shared copy of the parser, so the parser lives as long as that
    // handler does.
    parse_ = std::make_shared<NZBParse>(std::move(hooks));
    std::shared_ptr<NZBParse> parse = parse_;
    taskGUI->setRunHandler([parse] { parse->Run(); });
    connect(taskGUI, &Task::UpdateUIEvent, this, [this](const QVariantMap& arguments) {
        platform::guard(QStringLiteral("ImportNZB.taskGUI.UpdateUI"), [&] { taskGUI_UpdateUI(arguments); });
    });

    // The timer repeats every 1000 ms from construction on, so the Code flags are polled before a
    // run starts as well.
    tGUI = new QTimer(this);
    tGUI->setInterval(1000);
    tGUI->setSingleShot(false);
    connect(tGUI, &QTimer::timeout, this, guarded("ImportNZB.tGUI.Action", &ImportNZB::tGUI_Action));
    tGUI->start();

    Event_Open();
    show();
}

ImportNZB::~ImportNZB()
{
    // The worker is stopped and waited for before anything else is torn down.
    endRun();
    if (!s_deferred.isEmpty() && qApp) {
        // Files that arrived during this window's run get a run of their own.
        QTimer::singleShot(0, qApp, [] {
            // Taking the list empties s_deferred, so a later finishForQuit cannot run the same
            // paths again.
            const QStringList paths = std::exchange(s_deferred, QStringList());
            if (paths.isEmpty())
                return;  // taken by the quit
            ImportNZB* w = ImportNZB::instance();
            // Paths the new window already lists are not added twice; then its run starts at once.
            for (const QString& p : paths)
                if (!w->FileAlreadyPresent(p))
                    w->addRow(p);
            w->pbStart_Action();
        });
    }
}

void ImportNZB::Event_Open()
{
    list->setHeaderLabels({QStringLiteral("NZB Filename"), QStringLiteral("Path")});
    // A failed open is reported but the window stays usable; FileAlreadyImported then counts
    // nothing as imported.
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    AdjustForMac();
}

void ImportNZB::AdjustForMac()
{
    // Finds the record of a control; a control missing from placed_ throws std::logic_error.
    auto place = [this](QWidget* w) -> Placed& {
        for (Placed& p : placed_)
            if (p.w == w)
                return p;
        throw std::logic_error("control not placed");
    };
    // These change the design rectangles, so later layouts keep them; each call shifts again, so
    // AdjustForMac runs once, from Event_Open. Every button ends 5 pixels lower, at y 239.
    place(Bar2).form.translate(0, 5);
    place(pbImportFolder).form.setWidth(100);
    const QList<QPushButton*> buttons{pbClear, pbClearAll, pbHelp, pbImportFile, pbImportFolder, pbStart};
    for (QPushButton* b : buttons)
        b->setFont(platform::Fonts::system());
    QFont bold = pbHelp->font();
    bold.setBold(true);
    pbHelp->setFont(bold);
    for (QPushButton* b : buttons)
        place(b).form.translate(0, 5);
    layoutControls();
}

// Uses the whole window size. Example: a window of 740 by 422 gives dw 100 and dh 100, and the
// list, which follows all four edges, grows from 600 by 202 to 700 by 302.
void ImportNZB::layoutControls()
{
    const int dw = width() - kFormWidth;
    const int dh = height() - kFormHeight;
    for (const Placed& p : placed_) {
        QRect r = p.form;
        if (p.right && p.left)
            r.setWidth(r.width() + dw);
        else if (p.right)
            r.translate(dw, 0);
        if (p.bottom && p.top)
            r.setHeight(r.height() + dh);
        else if (p.bottom)
            r.translate(0, dh);
        p.w->setGeometry(r);
    }
}

void ImportNZB::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The resize in the constructor comes before placed_ is filled, so an empty list means nothing
    // to lay out yet.
    if (!placed_.empty())
        layoutControls();
}

void ImportNZB::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange) {
        // Gaining and losing activation both refresh the open Downloader window.
        if (isActiveWindow())
            platform::guard(QStringLiteral("ImportNZB.Activate"), [this] { Event_Activate(); });
        else
            platform::guard(QStringLiteral("ImportNZB.Deactivate"), [this] { Event_Deactivate(); });
    }
    QWidget::changeEvent(event);
}

void ImportNZB::Event_Activate()
{
    Downloader::RefreshOpen();
}

void ImportNZB::Event_Deactivate() { Event_Activate(); }

// A window that goes away during a run ends the run first: the worker
// rolls back the NZB file in work and stops, so it never outlives the
// state it uses.
void ImportNZB::endRun()
{
    // wait(-1) blocks until the worker thread has finished.
    if (taskGUI && taskGUI->isRunning()) {
        taskGUI->Kill();
        taskGUI->wait(-1);
    }
    // Requests of this window's run that no tick carried out would
    // otherwise disable or close the next import window.
    if (started_) {
        Code::ImportNzbDisable = false;
        Code::ImportNZBClose = false;
    }
}

void ImportNZB::finishForQuit()
{
    // Waits for any run in progress, then runs the deferred paths here and blocks until they are
    // done.
    if (taskGUI->isRunning())
        taskGUI->wait(-1);
    if (s_deferred.isEmpty())
        return;
    // Each was accepted when it was handed over: a run of its own, now,
    // rather than one that would start after the program has gone.
    QStringList waiting;
    for (const QString& p : std::exchange(s_deferred, QStringList()))
        if (!FileAlreadyImported(QFileInfo(p).fileName()))
            waiting << p;
    if (waiting.isEmpty())
        return;
    // The run's list is replaced, not extended, both here and in the parser.
    ListOfFiles = waiting;
    parse_->ListOfFiles = waiting;
    started_ = true;
    taskGUI->Start();
    taskGUI->wait(-1);
}

void ImportNZB::closeEvent(QCloseEvent* event)
{
    // The worker is ended before the window closes.
    endRun();
    QWidget::closeEvent(event);
}

bool ImportNZB::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == list && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        platform::guard(QStringLiteral("ImportNZB.list.KeyDown"), [&] { list_KeyDown(key); });
        return false;  // not handled: the list goes on with the key
    }
    return QWidget::eventFilter(watched, event);
}

void ImportNZB::list_KeyDown(int key)
{
    if (key == Qt::Key_Delete)
        pbClear->click();
}

// Compares the absolute paths in column 1 with letter case ignored, row by row.
bool ImportNZB::FileAlreadyPresent(const QString& path) const
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(1).compare(path, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Looks up the file name, not the path, after Code::CleanSQLString; any exception counts as not
// imported and is logged.
bool ImportNZB::FileAlreadyImported(const QString& name)
{
    try {
        const QString cleaned = Code::CleanSQLString(name);
        return db.first(QStringLiteral("Select ID from NZB where Name=?"), {cleaned}).columnCount() > 0;
    } catch (...) {
        // Without the table nothing counts as imported; the run itself will
        // report the database.
        Code::WriteDebug(QStringLiteral("ImportNZB.FileAlreadyImported"), QStringLiteral("Unknown error."));
        return false;
    }
}

void ImportNZB::addRow(const QString& path)
{
    const QFileInfo info(path);
    auto* item = new QTreeWidgetItem(list);
    item->setText(0, info.fileName());
    item->setText(1, info.absoluteFilePath());
    // The new row becomes the only selected row and the current one.
    list->clearSelection();
    list->setCurrentItem(item);
    item->setSelected(true);
}

// Checks run in this order: the last four characters must read ".nzb" in any case, the absolute
// path must not be listed and the file name must not be imported. Only a file passing all three
// gets a row.
ImportNZB::Check ImportNZB::checkCandidate(const QString& path)
{
    const QFileInfo info(path);
    if (info.fileName().right(4).toLower() != QLatin1String(".nzb"))
        return Check::NotNzb;
    if (FileAlreadyPresent(info.absoluteFilePath()))
        return Check::InList;
    if (FileAlreadyImported(info.fileName()))
        return Check::Imported;
    addRow(path);
    return Check::Added;
}

// Zero skipped shows nothing; files turned away for not being NZB files are not counted here.
void ImportNZB::skipSummary(int skipped)
{
    if (skipped == 1)
        platform::Dialogs::message(QStringLiteral("1 file skipped because it was already in the list or in the Queue."));
    else if (skipped > 1)
        platform::Dialogs::message(QString::number(skipped) +
                                   QStringLiteral(" files skipped because they were already in the list or in the Queue."));
}

void ImportNZB::pbImportFile_Action()
{
    // A ChooseFile function, when set, takes the place of the file dialog; an empty path means
    // nothing was chosen.
    const QString path = ChooseFile ? ChooseFile()
                                    : FileTypes::chooseFile(this, FileTypes::kSpecialAny);
    if (path.isEmpty())
        return;
    const QString name = QFileInfo(path).fileName();
    switch (checkCandidate(path)) {
    case Check::Added:
        break;
    case Check::NotNzb:
        platform::Dialogs::message(QStringLiteral("Please make sure the filename ends with '.nzb'"));
        break;
    case Check::InList:
        platform::Dialogs::message(name + QStringLiteral(" already in list."));
        break;
    case Check::Imported:
        platform::Dialogs::message(name + QStringLiteral(" already imported."));
        break;
    }
}

void ImportNZB::pbImportFile_DropObject(const QStringList& paths)
{
    int skipped = 0;
    for (const QString& p : paths) {
        const QFileInfo info(p);
        // Missing paths, folders and non-NZB files are passed over without a message; only the
        // summary is shown.
        if (!info.exists() || info.isDir())
            continue;
        const Check c = checkCandidate(p);
        if (c == Check::InList || c == Check::Imported)
            ++skipped;
    }
    skipSummary(skipped);
}

void ImportNZB::addFolder(const QString& folder, int& skipped)
{
    // Lists only the folder's own entries, hidden and system ones included, in the order the file
    // system gives them; subfolders are skipped, not entered.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        const QFileInfo item = followed(entry);
        if (!item.exists() || item.isDir())
            continue;
        const Check c = checkCandidate(item.filePath());
        if (c == Check::InList || c == Check::Imported)
            ++skipped;
    }
}

void ImportNZB::pbImportFolder_Action()
{
    // A ChooseFolder function, when set, takes the place of the folder dialog.
    const QString folder = ChooseFolder ? ChooseFolder() : QFileDialog::getExistingDirectory(this, QString());
    if (folder.isEmpty())
        return;
    int skipped = 0;
    addFolder(folder, skipped);
    skipSummary(skipped);
}

void ImportNZB::pbImportFolder_DropObject(const QStringList& paths)
{
    int skipped = 0;
    // Only folders count on this button; dropped files are ignored.
    for (const QString& p : paths)
        if (QFileInfo(p).isDir())
            addFolder(p, skipped);
    skipSummary(skipped);
}

void ImportNZB::pbClear_Action()
{
    // Walking from the end keeps the indexes of the rows still to check valid after each removal.
    for (int i = list->topLevelItemCount() - 1; i >= 0; --i)
        if (list->topLevelItem(i)->isSelected())
            delete list->takeTopLevelItem(i);
}

void ImportNZB::pbClearAll_Action() { list->clear(); }

void ImportNZB::pbHelp_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/help/import.html?source=Quorvane")));
}

void ImportNZB::ImportOne(const QString& path)
{
    // started_ stays set after the run, so every later call in this window defers.
    if (started_) {
        // A run is under way: the file waits for a run of its own rather
        // than being lost or read twice.
        const QString absolute = QFileInfo(path).absoluteFilePath();
        bool known = false;
        // The path is compared with letter case ignored against the run's files and the files
        // already waiting.
        for (const QString& p : ListOfFiles + s_deferred)
            known = known || p.compare(absolute, Qt::CaseInsensitive) == 0;
        if (!known)
            s_deferred << absolute;
        return;
    }
    // No run yet: the file is added and the run starts at once with the whole list.
    addRow(path);
    pbStart_Action();
}

void ImportNZB::pbStart_Action()
{
    // A second push while the worker runs starts nothing and lists nothing twice.
    if (started_)
        return;
    const int rows = list->topLevelItemCount();
    if (rows == 0) {
        platform::Dialogs::message(QStringLiteral("Please use the import buttons to import one or more files."));
        return;
    }
    // The overall bar counts one step per listed file.
    setBarMaximum(Bar2, rows);
    setBarValue(Bar2, 0);
    for (int i = 0; i < rows; ++i)
        ListOfFiles << list->topLevelItem(i)->text(1);
    parse_->ListOfFiles = ListOfFiles;
    // started_ is set before Start, so a second push or an ImportOne during the run defers instead
    // of starting again.
    started_ = true;
    taskGUI->Start();
}

void ImportNZB::DisableScreen()
{
    // Help and the progress bars stay enabled during a run.
    for (QWidget* w : std::initializer_list<QWidget*>{list, pbClear, pbClearAll, pbImportFile, pbImportFolder, pbStart})
        w->setEnabled(false);
}

void ImportNZB::tGUI_Action()
{
    // Each request flag is reset as soon as it is acted on, so a request acts once.
    if (Code::ImportNzbDisable) {
        Code::ImportNzbDisable = false;
        DisableScreen();
        following_ = true;
    }
    // The selection follows the file in work only during a run, so that a
    // user's own choice of rows for Clear is left alone.
    if (following_) {
        int selected = -1;
        for (int i = 0; i < list->topLevelItemCount() && selected < 0; ++i)
            if (list->topLevelItem(i)->isSelected())
                selected = i;
        const qint64 wanted = Code::ImportNzbChangeListIndex;
        // Example: with the first selected row 1 and a wanted index of 2 in a list of 4, row 2
        // becomes the only selection; a wanted index of 4 leaves the selection alone.
        if (selected != wanted && wanted >= 0 && wanted < list->topLevelItemCount()) {
            QTreeWidgetItem* item = list->topLevelItem(static_cast<int>(wanted));
            list->clearSelection();
            list->setCurrentItem(item);
            item->setSelected(true);
        }
    }
    // The close request comes last, so the earlier steps of the same tick still apply.
    if (Code::ImportNZBClose) {
        Code::ImportNZBClose = false;
        close();
    }
}

void ImportNZB::setBarMaximum(QProgressBar* bar, qint64 maximum)
{
    // A file with one posted file reports the maximum 0 and one without any
    // -1; both show as a full bar rather than the busy indicator.
    bar->setProperty("reportedMaximum", maximum);
    // Example: a maximum of 0 or -1 gives the range 0 to 1, while the reported value is kept in
    // the property for setBarValue.
    bar->setRange(0, maximum > 0 ? clampInt(maximum) : 1);
}

void ImportNZB::setBarValue(QProgressBar* bar, qint64 value)
{
    const QVariant m = bar->property("reportedMaximum");
    // A bar never given a maximum falls back to its own range, 0 to 100.
    const qint64 maximum = m.isValid() ? m.toLongLong() : bar->maximum();
    if (maximum <= 0)
        bar->setValue(value >= maximum ? 1 : 0);
    else
        bar->setValue(clampInt(std::clamp<qint64>(value, 0, maximum)));
    bar->update();
}

// Keys are applied in this fixed order, whichever keys a map carries.
void ImportNZB::taskGUI_UpdateUI(const QVariantMap& arguments)
{
    if (arguments.contains(QStringLiteral("bar2progress")))
        setBarValue(Bar2, arguments.value(QStringLiteral("bar2progress")).toLongLong());
    if (arguments.contains(QStringLiteral("bar1progress")))
        setBarValue(Bar, arguments.value(QStringLiteral("bar1progress")).toLongLong());
    if (arguments.contains(QStringLiteral("bar1max")))
        setBarMaximum(Bar, arguments.value(QStringLiteral("bar1max")).toLongLong());
    if (arguments.contains(QStringLiteral("openFileProblemWindow"))) {
        FilenameProblem* notice = FilenameProblem::instance();
        notice->show();
        notice->raise();
    }
    // A bailout closes the window, which ends the run through closeEvent.
    if (arguments.contains(QStringLiteral("bailout")))
        close();
}
