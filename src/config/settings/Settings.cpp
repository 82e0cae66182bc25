/*
 * Builds the four-tab settings window, loads the single Settings row into its controls, and writes
 * them back on Save. The constructor creates every control with fixed geometry, runs each button's
 * handler through platform::guard, and connects each editable control to recordChanged. It ends by
 * calling Event_Open, which opens the global database and loads the row. LoadRecord clears
 * DoneLoading while it fills the controls, so those fills do not enable Save and Cancel.
 * SaveRecord updates the row inside a transaction, and only after that succeeds does it put the
 * debug flag, the delete policy and any usable folders into Code's globals.
 */
#include "config/settings/Settings.h"

#include "app/Notices.h"
#include "app/Welcome.h"
#include "config/settings/EditFieldMenu.h"
#include "core/Code.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>

namespace {

// Shown when Event_Open cannot open the database; LoadRecord then reads no row, and the controls
// keep their construction defaults.
const QString kCantOpen = QStringLiteral("Can't open Quorvane-64.sqlite database file.");
// Shown by SaveRecord both when the row cannot be read and when the update or its commit fails.
const QString kCantSave = QStringLiteral("Can't save the settings in the Quorvane-64.sqlite database file.");

// The 12-point font that every control made by the constructor's helpers gets; AdjustForMac later
// replaces it on the tab panel, the buttons and the radio buttons.
QFont formFont()
{
    QFont f = platform::Fonts::system(12);
    return f;
}

// The folder that a saved folder text gives the running application, or
// empty when the text names no existing folder. An empty text means the
// default folder in the data folder, as at start-up, made when missing.
QString folderInUse(const QString& text, const QString& defaultName)
{
    // Example: an empty text, with data folder D and name Parts, gives D/Parts, created along with
    // any missing parents. If D is unknown or mkpath fails, the result is empty, and SaveRecord
    // reports that as a missing folder.
    if (text.isEmpty()) {
        if (Code::AppDataFolder.isEmpty())
            return QString();
        const QString folder = Code::AppDataFolder + QStringLiteral("/") + defaultName;
        return QDir().mkpath(folder) ? folder : QString();
    }
    // A relative path, or one holding a NUL character, is refused rather than resolved against the
    // working directory.
    if (!QDir::isAbsolutePath(text) || text.contains(QChar(0)))
        return QString();
    const QFileInfo info(text);
    if (!info.isDir())
        return QString();
    // cleanPath drops repeated separators and "." or ".." parts, so the global gets the normalised
    // path while the field still shows the text as typed.
    return QDir::cleanPath(info.absoluteFilePath());
}

}  // namespace

// Controls are made first, then the tabs are assembled, then signals are connected. Event_Open
// runs last, so the load happens with every change handler already attached.
Settings::Settings() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Settings"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(554, 387, false);
    QWidget* b = body();
    const QFont small = formFont();

    // The helpers parent each new control to the given page and give it the small font and a fixed
    // rectangle; the pages have no layout, so all positions are absolute.
    auto label = [&](QWidget* parent, const QString& text, const QRect& where, Qt::Alignment align) {
        auto* l = new QLabel(text, parent);
        l->setFont(small);
        l->setGeometry(where);
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    auto button = [&](QWidget* parent, const QString& caption, const QRect& where) {
        auto* p = new QPushButton(caption, parent);
        p->setFont(small);
        p->setGeometry(where);
        p->setAutoDefault(false);
        return p;
    };
    auto folderArea = [&](QWidget* parent, const QRect& where) {
        auto* e = new QPlainTextEdit(parent);
        e->setFont(small);
        e->setGeometry(where);
        e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Tab moves focus instead of inserting a tab character into the folder path.
        e->setTabChangesFocus(true);
        return e;
    };
    auto numberField = [&](QWidget* parent, const QRect& where) {
        // New number fields start at 5, and LoadRecord overwrites that only when a row is read.
        auto* e = new QLineEdit(QStringLiteral("5"), parent);
        e->setFont(small);
        e->setGeometry(where);
        e->setAlignment(Qt::AlignCenter);
        // A whole number of up to six digits, or nothing.
        e->setMaxLength(6);
        // Empty text passes the validator, so SaveRecord can store an empty limit.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), e));
        return e;
    };
    auto check = [&](QWidget* parent, const QString& caption, const QRect& where) {
        auto* c = new QCheckBox(caption, parent);
        c->setFont(small);
        c->setGeometry(where);
        return c;
    };
    auto radio = [&](QWidget* parent, const QString& caption, const QRect& where) {
        auto* r = new QRadioButton(caption, parent);
        r->setFont(small);
        r->setGeometry(where);
        return r;
    };

    TabPanel1 = new QTabWidget(b);
    TabPanel1->setGeometry(17, 12, 520, 328);

    // Pages are made without a parent; addTab below reparents each one into the tab widget, which
    // then owns it.
    auto* folders = new QWidget;
    StaticText3 = label(folders, QStringLiteral("Parts Folder:"), QRect(14, 12, 200, 22), Qt::AlignLeft);
    pbSelectParts = button(folders, QStringLiteral("Select Parts Folder"), QRect(304, 10, 196, 24));
    efPartsFolder = folderArea(folders, QRect(14, 38, 486, 52));
    StaticText4 = label(folders, QStringLiteral("Downloads Folder:"), QRect(14, 104, 200, 22), Qt::AlignLeft);
    pbSelectDownloads = button(folders, QStringLiteral("Select Downloads Folder"), QRect(304, 102, 196, 24));
    efDownloadsFolder = folderArea(folders, QRect(14, 130, 486, 52));
    pbGoManualFolders = button(folders, QStringLiteral("Go to Manual Page"), QRect(14, 200, 160, 24));

    auto* errors = new QWidget;
    StaticText1 = label(errors, QStringLiteral("If a server connection returns this many errors:"),
                        QRect(14, 24, 400, 22), Qt::AlignRight);
    efErrorCount = numberField(errors, QRect(420, 24, 40, 22));
    StaticText2 = label(errors, QStringLiteral("...turn it off for this many minutes:"), QRect(14, 58, 400, 22),
                        Qt::AlignRight);
    efErrorMinutes = numberField(errors, QRect(420, 58, 40, 22));
    pbGoManualErrorHandling = button(errors, QStringLiteral("Go to Manual Page"), QRect(14, 100, 160, 24));

    auto* misc = new QWidget;
    boxFolderTotals = check(misc, QStringLiteral("Show Folder Totals"), QRect(14, 12, 300, 22));
    pbGoManualFolderTotals = button(misc, QStringLiteral("Go to Manual Page"), QRect(14, 40, 160, 24));
    Line1 = new QFrame(misc);
    Line1->setFrameShape(QFrame::HLine);
    Line1->setFrameShadow(QFrame::Sunken);
    Line1->setGeometry(14, 80, 486, 3);
    Label1 = label(misc, QStringLiteral("Delete PARs, RARs, and ancillary files after processing?"),
                   QRect(14, 94, 486, 22), Qt::AlignLeft);
    rbFileNo = radio(misc, QStringLiteral("No"), QRect(30, 120, 300, 22));
    rbFileTrash = radio(misc, QStringLiteral("Move to Trash"), QRect(30, 144, 300, 22));
    rbFileBlowAway = radio(misc, QStringLiteral("Blow Them Away"), QRect(30, 168, 300, 22));
    pbGoManualDelete = button(misc, QStringLiteral("Go to Manual Page"), QRect(14, 202, 160, 24));
    // The group, owned by the window, makes the three policy choices exclusive as one set.
    deleteGroup_ = new QButtonGroup(this);
    for (QRadioButton* r : {rbFileNo, rbFileTrash, rbFileBlowAway})
        deleteGroup_->addButton(r);

    auto* advanced = new QWidget;
    boxDebug = check(advanced, QStringLiteral("Debug Mode On"), QRect(14, 12, 300, 22));
    pbGoManualDebugMode = button(advanced, QStringLiteral("Go to Manual Page"), QRect(14, 40, 160, 24));

    TabPanel1->addTab(folders, QStringLiteral("Folders"));
    TabPanel1->addTab(errors, QStringLiteral("Error Handling"));
    TabPanel1->addTab(misc, QStringLiteral("Misc"));
    TabPanel1->addTab(advanced, QStringLiteral("Advanced"));
    TabPanel1->setCurrentIndex(0);

    pbCancel = button(b, QStringLiteral("Cancel"), QRect(361, 352, 80, 24));
    pbSave = button(b, QStringLiteral("Save"), QRect(457, 352, 80, 24));

    // Only the four text fields get the edit-field menu.
    contextMenu = new EditFieldMenu(this);
    contextMenu->attach(efPartsFolder);
    contextMenu->attach(efDownloadsFolder);
    contextMenu->attach(efErrorCount);
    contextMenu->attach(efErrorMinutes);

    // Each click runs its handler inside platform::guard, labelled with the given place text.
    auto on = [this](QPushButton* p, const char* place, void (Settings::*handler)()) {
        connect(p, &QPushButton::clicked, this,
                [this, place, handler] { platform::guard(QString::fromLatin1(place), [&] { (this->*handler)(); }); });
    };
    on(pbSave, "Settings.pbSave.Action", &Settings::pbSave_Action);
    on(pbCancel, "Settings.pbCancel.Action", &Settings::pbCancel_Action);
    on(pbSelectParts, "Settings.pbSelectParts.Action", &Settings::pbSelectParts_Action);
    on(pbSelectDownloads, "Settings.pbSelectDownloads.Action", &Settings::pbSelectDownloads_Action);
    on(pbGoManualFolders, "Settings.pbGoManualFolders.Action", &Settings::pbGoManualFolders_Action);
    on(pbGoManualErrorHandling, "Settings.pbGoManualErrorHandling.Action",
       &Settings::pbGoManualErrorHandling_Action);
    on(pbGoManualFolderTotals, "Settings.pbGoManualFolderTotals.Action", &Settings::pbGoManualFolderTotals_Action);
    on(pbGoManualDelete, "Settings.pbGoManualDelete.Action", &Settings::pbGoManualDelete_Action);
    on(pbGoManualDebugMode, "Settings.pbGoManualDebugMode.Action", &Settings::pbGoManualDebugMode_Action);

    // Every editable control reports through recordChanged, which ignores changes while
    // DoneLoading is false.
    for (QPlainTextEdit* e : {efPartsFolder, efDownloadsFolder})
        connect(e, &QPlainTextEdit::textChanged, this, [this] { recordChanged(); });
    for (QLineEdit* e : {efErrorCount, efErrorMinutes})
        connect(e, &QLineEdit::textChanged, this, [this] { recordChanged(); });
    for (QCheckBox* c : {boxDebug, boxFolderTotals})
        connect(c, &QCheckBox::toggled, this, [this] { recordChanged(); });
    // Switching the policy emits toggled on the button turned off and on the one turned on, so
    // recordChanged runs twice, and the second call changes nothing.
    for (QRadioButton* r : {rbFileNo, rbFileTrash, rbFileBlowAway})
        connect(r, &QRadioButton::toggled, this, [this] { recordChanged(); });

    Event_Open();
}

// Opens the global database into this window's own db member, which LoadRecord, SaveRecord and
// SelectFolder use. If it fails, the message is shown and LoadRecord still runs, finding no row.
void Settings::Event_Open()
{
    AdjustForMac();
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(kCantOpen);
    LoadRecord();
}

void Settings::AdjustForMac()
{
    // The window is moved to the same fixed point each time it opens.
    move(100, 100);
    const QFont standard = platform::Fonts::system();
    TabPanel1->setFont(standard);
    for (QPushButton* p : {pbSelectParts, pbSelectDownloads, pbGoManualFolders, pbGoManualErrorHandling,
                           pbGoManualFolderTotals, pbGoManualDelete, pbGoManualDebugMode, pbCancel, pbSave})
        p->setFont(standard);
    for (QRadioButton* r : {rbFileNo, rbFileTrash, rbFileBlowAway})
        r->setFont(standard);
}

// Enables Save and Cancel on the first edit. While LoadRecord runs, DoneLoading is false, so its
// own fills leave both buttons disabled.
void Settings::recordChanged()
{
    if (!DoneLoading)
        return;
    pbCancel->setEnabled(true);
    pbSave->setEnabled(true);
}

// Maps the stored words off, trash and delete to the three buttons; SaveRecord maps them back the
// same way.
void Settings::setPolicyButtons(const QString& policy)
{
    QRadioButton* on = nullptr;
    if (policy == QLatin1String("off"))
        on = rbFileNo;
    else if (policy == QLatin1String("trash"))
        on = rbFileTrash;
    else if (policy == QLatin1String("delete"))
        on = rbFileBlowAway;
    // A policy that no button stands for leaves the buttons as they are.
    if (on)
        on->setChecked(true);
}

// Copies the first Settings row into the controls. A closed database or a failed query leaves the
// controls as they were, but the policy and the buttons are still reset below.
void Settings::LoadRecord()
{
    DoneLoading = false;
    db::Row row;
    if (db.isOpen()) {
        try {
            row = db.first(QStringLiteral("Select * from Settings"));
        } catch (const db::Error&) {
            // Nothing to show: the form keeps what it holds.
        }
    }
    // A column count of zero marks the empty Row left when nothing was read.
    if (row.columnCount() > 0) {
        boxDebug->setChecked(row.truth(QStringLiteral("DebugOn")));
        efPartsFolder->setPlainText(row.text(QStringLiteral("PartsPath")));
        efDownloadsFolder->setPlainText(row.text(QStringLiteral("DownloadsPath")));
        efErrorCount->setText(row.text(QStringLiteral("ServerErrorLimit")));
        efErrorMinutes->setText(row.text(QStringLiteral("ServerErrorMinutes")));
        // Future1 holds the folder-totals switch; only the exact text y checks the box.
        boxFolderTotals->setChecked(row.text(QStringLiteral("Future1")) == QLatin1String("y"));
    }
    // The buttons show the policy in force, not the column.
    setPolicyButtons(Code::DeleteWhenDone);
    // Both buttons start disabled after every load, including the one Cancel triggers, until
    // recordChanged sees an edit.
    pbCancel->setEnabled(false);
    pbSave->setEnabled(false);
    DoneLoading = true;
}

// Rereads the row before writing so the stored policy is available as a fallback. Code's globals
// change only after a committed update.
void Settings::SaveRecord()
{
    db::Row row;
    if (db.isOpen()) {
        try {
            row = db.first(QStringLiteral("Select * from Settings"));
        } catch (const db::Error&) {
        }
    }
    if (row.columnCount() == 0) {
        // The edits stay in the controls, and Save stays enabled.
        platform::Dialogs::message(kCantSave);
        return;
    }

    const bool debug = boxDebug->isChecked();
    QString policy = row.text(QStringLiteral("DeleteWhenDone"));
    // With none of the buttons checked, the policy read from the row is written back; for example,
    // a stored trash stays trash.
    if (rbFileNo->isChecked())
        policy = QStringLiteral("off");
    if (rbFileTrash->isChecked())
        policy = QStringLiteral("trash");
    if (rbFileBlowAway->isChecked())
        policy = QStringLiteral("delete");

    // The transaction lives in its own block, so it ends before the globals are touched. The &&
    // chain stops at the first failure: exec never runs if the transaction did not start, and
    // commit never runs after a failed update.
    bool written = false;
    {
        db::Transaction t(db);
        // The Update has no Where clause, so it writes every row of the table. The folder and
        // limit texts go in exactly as typed.
        written = t.ok()
            && db.exec(QStringLiteral("Update Settings Set DebugOn=?, PartsPath=?, DownloadsPath=?, "
                                      "ServerErrorLimit=?, ServerErrorMinutes=?, Future1=?, DeleteWhenDone=?"),
                       {debug ? 1 : 0, efPartsFolder->toPlainText(), efDownloadsFolder->toPlainText(),
                        efErrorCount->text(), efErrorMinutes->text(),
                        boxFolderTotals->isChecked() ? QStringLiteral("y") : QStringLiteral("n"), policy})
            && t.commit();
    }
    if (!written) {
        // Nothing stored, so nothing is put in force either.
        platform::Dialogs::message(kCantSave);
        return;
    }
    // Only the debug flag and the policy take effect here; the limits and the folder-totals switch
    // are stored but put into no global.
    Code::DebugOn = debug;
    Code::DeleteWhenDone = policy;

    // Each folder is resolved on its own. A missing one warns and keeps the previous global, while
    // the other can still be updated. Example: Downloads text naming a deleted folder is saved,
    // warns, and leaves fDownloads unchanged.
    const QString downloads = folderInUse(efDownloadsFolder->toPlainText(), QStringLiteral("Downloads"));
    if (downloads.isEmpty())
        platform::Dialogs::message(QStringLiteral("Warning: the Downloads folder you have set does not exist."));
    else
        Code::fDownloads = downloads;
    const QString parts = folderInUse(efPartsFolder->toPlainText(), QStringLiteral("Parts"));
    if (parts.isEmpty())
        platform::Dialogs::message(QStringLiteral("Warning: the Parts folder you have set does not exist."));
    else
        Code::fParts = parts;

    // Both buttons are disabled even after a folder warning, because the row itself was saved.
    pbCancel->setEnabled(false);
    pbSave->setEnabled(false);
}

// which selects the field and the column. Any word other than Downloads or Parts still opens the
// chooser with no start folder, and its result is dropped.
void Settings::SelectFolder(const QString& which)
{
    QPlainTextEdit* field = nullptr;
    QString column;
    if (which == QLatin1String("Downloads")) {
        field = efDownloadsFolder;
        column = QStringLiteral("DownloadsPath");
    } else if (which == QLatin1String("Parts")) {
        field = efPartsFolder;
        column = QStringLiteral("PartsPath");
    }
    // The chooser starts in the stored folder, not in the one typed.
    QString start;
    // Example: if PartsPath holds a folder that has since been deleted, start stays empty and is
    // passed to the chooser that way.
    if (!column.isEmpty() && db.isOpen()) {
        try {
            const QString stored = db.first(QStringLiteral("Select * from Settings")).value(column).toString();
            if (QDir::isAbsolutePath(stored) && QFileInfo(stored).isDir())
                start = stored;
        } catch (const db::Error&) {
        }
    }
    const QString chosen = platform::Dialogs::chooseFolder(QStringLiteral("Select ") + which + QStringLiteral(" Folder"),
                                                           start, QStringLiteral("Select"));
    // A cancelled chooser gives empty text and leaves the field untouched.
    if (chosen.isEmpty() || !field)
        return;
    // Setting the text fires textChanged, which enables Save and Cancel; nothing is stored until
    // Save.
    field->setPlainText(QDir::cleanPath(QFileInfo(chosen).absoluteFilePath()));
}

// Each manual button opens the address that MakerPage builds from a fixed path.
void Settings::pbGoManualFolders_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/folder-settings?source=Quorvane")));
}

void Settings::pbGoManualErrorHandling_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/error-handling?source=Quorvane")));
}

void Settings::pbGoManualFolderTotals_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/folder-totals?source=Quorvane")));
}

void Settings::pbGoManualDelete_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/delete-options")));
}

void Settings::pbGoManualDebugMode_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/debug?source=Quorvane")));
}

// Gaining and losing focus both refresh the downloader.
void Settings::Event_Activate() { RefreshDownloader(); }
void Settings::Event_Deactivate() { RefreshDownloader(); }
