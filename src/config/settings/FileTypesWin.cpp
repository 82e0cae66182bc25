/*
 * Edits the FileTypes table of the global database. The list on the left shows each type's name,
 * with its row ID kept under IdRole. The three fields on the right show the selected row's name,
 * extension and description. LoadRecord fills them with TextLoading set, so fieldChanged does not
 * take the fill for an edit; a real edit enables Save and Cancel and disables Make New Type. Save,
 * insert and delete each run in a transaction of their own, and on resize the list grows while the
 * controls to its right move with the right edge.
 */
#include "config/settings/FileTypesWin.h"

#include "app/Notices.h"
#include "app/Welcome.h"
#include "config/settings/EditFieldMenu.h"
#include "core/Code.h"
#include "core/TextUtils.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/EscapeKey.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>

namespace {

const QString kCantOpen = QStringLiteral("Can't open Quorvane-64.sqlite database file.");
const QString kCantWrite = QStringLiteral("Can't write to the Quorvane-64.sqlite database file.");
// The design size; bodyResized measures every resize from it.
constexpr int kFormWidth = 562;
constexpr int kFormHeight = 175;

// Runs one statement in a transaction of its own; true once committed.
bool writeOne(db::Database& conn, const QString& sql, std::initializer_list<QVariant> values)
{
    // A closed connection counts as a failed write.
    if (!conn.isOpen())
        return false;
    db::Transaction t(conn);
    // The chain stops at the first false step, and commit is then never called. An update or
    // delete that touches no row (changes() of 0) also returns false, so a row already gone reads
    // as a write error.
    return t.ok() && conn.exec(sql, values) && conn.changes() > 0 && t.commit();
}

}  // namespace

FileTypesWin::FileTypesWin() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("File Types"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);
    QWidget* b = body();
    QFont small = platform::Fonts::system(12);

    TypesList = new QTreeWidget(b);
    TypesList->setFont(small);
    TypesList->setGeometry(10, 10, 156, 155);
    TypesList->setColumnCount(1);
    TypesList->setRootIsDecorated(false);
    TypesList->setSelectionMode(QAbstractItemView::SingleSelection);
    TypesList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    TypesList->header()->setSectionResizeMode(QHeaderView::Interactive);

    auto field = [&](const QRect& where) {
        auto* e = new QLineEdit(b);
        e->setFont(small);
        e->setGeometry(where);
        return e;
    };
    auto button = [&](const QString& caption, const QRect& where) {
        auto* p = new QPushButton(caption, b);
        p->setFont(small);
        p->setGeometry(where);
        p->setAutoDefault(false);
        return p;
    };
    auto label = [&](const QString& text, const QRect& where) {
        auto* l = new QLabel(text, b);
        l->setFont(small);
        l->setGeometry(where);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        return l;
    };
    // Fixed places in the 562 by 175 design; Event_Open records these rectangles for bodyResized.
    efName = field(QRect(260, 24, 266, 20));
    efExt = field(QRect(260, 51, 50, 20));
    pbWhat = button(QStringLiteral("What is a RAR file?"), QRect(317, 50, 209, 22));
    efNote = field(QRect(260, 79, 266, 20));
    pbDelete = button(QStringLiteral("Delete Type"), QRect(260, 110, 108, 22));
    pbMakeNewType = button(QStringLiteral("Make New Type"), QRect(400, 110, 125, 22));
    pbHelp = button(QStringLiteral("Help"), QRect(260, 137, 108, 22));
    pbCancel = button(QStringLiteral("Cancel"), QRect(400, 137, 55, 22));
    pbSaveChanges = button(QStringLiteral("Save"), QRect(470, 137, 55, 22));
    Label8 = label(QStringLiteral("Description:"), QRect(171, 82, 84, 15));
    Label2 = label(QStringLiteral("Extension:"), QRect(171, 54, 84, 16));
    Label1 = label(QStringLiteral("Name:"), QRect(216, 26, 39, 16));
    QFont bold = small;
    bold.setBold(true);
    pbHelp->setFont(bold);
    pbCancel->setEnabled(false);
    pbSaveChanges->setEnabled(false);

    platform::cancelOnEscape(this, pbCancel);

    // One EditFieldMenu serves the whole window. The three fields get its Cut, Copy and Paste
    // items, and each field's textChanged reaches fieldChanged.
    contextMenu = new EditFieldMenu(this);
    for (QLineEdit* e : {efName, efExt, efNote}) {
        contextMenu->attach(e);
        connect(e, &QLineEdit::textChanged, this, [this] { fieldChanged(); });
    }
    connect(TypesList, &QTreeWidget::itemSelectionChanged, this,
            [this] { platform::guard(QStringLiteral("FileTypesWin.TypesList.Change"), [this] { TypesList_Change(); }); });
    auto on = [this](QPushButton* p, const char* place, void (FileTypesWin::*handler)()) {
        connect(p, &QPushButton::clicked, this,
                [this, place, handler] { platform::guard(QString::fromLatin1(place), [&] { (this->*handler)(); }); });
    };
    on(pbSaveChanges, "FileTypesWin.pbSaveChanges.Action", &FileTypesWin::pbSaveChanges_Action);
    on(pbCancel, "FileTypesWin.pbCancel.Action", &FileTypesWin::pbCancel_Action);
    on(pbMakeNewType, "FileTypesWin.pbMakeNewType.Action", &FileTypesWin::pbMakeNewType_Action);
    on(pbDelete, "FileTypesWin.pbDelete.Action", &FileTypesWin::pbDelete_Action);
    on(pbWhat, "FileTypesWin.pbWhat.Action", &FileTypesWin::pbWhat_Action);
    on(pbHelp, "FileTypesWin.pbHelp.Action", &FileTypesWin::pbHelp_Action);

    Event_Open();
}

void FileTypesWin::Event_Open()
{
    AdjustForMac();
    // The rectangles are taken after AdjustForMac has moved pbWhat, so bodyResized shifts each
    // control from its adjusted place.
    for (QWidget* w : std::initializer_list<QWidget*>{efName, efExt, pbWhat, efNote, pbDelete, pbMakeNewType, pbHelp,
                                                      pbCancel, pbSaveChanges, Label8, Label2, Label1})
        rightAnchored_.emplace_back(w, w->geometry());
    // A failed open only warns; LoadTypes then finds the database closed and leaves the list
    // empty.
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(kCantOpen);
    TypesList->setHeaderLabels({QStringLiteral("File Types")});
    TypesList->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    TypesList->setColumnWidth(0, 135);
    // The fields stay off until a row is selected.
    for (QLineEdit* e : {efName, efExt, efNote})
        e->setEnabled(false);
    pbSaveChanges->setEnabled(false);
    LoadTypes();
}

void FileTypesWin::AdjustForMac()
{
    for (QPushButton* p : {pbCancel, pbDelete, pbHelp, pbMakeNewType, pbSaveChanges, pbWhat}) {
        QFont f = platform::Fonts::system();
        // Each button keeps its boldness (only Help was made bold) while switching to the default
        // system font.
        f.setBold(p->font().bold());
        p->setFont(f);
    }
    pbWhat->move(pbWhat->x(), 48);
}

void FileTypesWin::LoadTypes()
{
    if (!db.isOpen())
        return;
    db::Rows rows;
    try {
        rows = db.query(QStringLiteral("Select * from FileTypes Order by Name"));
    } catch (const db::Error&) {
        return;
    }
    for (const db::Row& row : rows) {
        auto* item = new QTreeWidgetItem(TypesList, {row.text(QStringLiteral("Name"))});
        // The ID is stored as text and passed back as the bound ID value in each later statement
        // for that row.
        item->setData(0, IdRole, QString::number(row.integer(QStringLiteral("ID"))));
    }
}

QTreeWidgetItem* FileTypesWin::selectedRow() const
{
    const QList<QTreeWidgetItem*> items = TypesList->selectedItems();
    // In single selection mode there is at most one item; with none, callers treat it as no row
    // chosen.
    return items.isEmpty() ? nullptr : items.constFirst();
}

void FileTypesWin::selectRow(QTreeWidgetItem* item)
{
    // selectedRow reads the selection, so the item is made both current and selected. That fires
    // itemSelectionChanged and so TypesList_Change.
    TypesList->setCurrentItem(item);
    item->setSelected(true);
}

void FileTypesWin::TypesList_Change()
{
    // While pbDelete_Action removes a row, removing_ keeps the list's own selection moves from
    // reloading the fields; it calls LoadRecord once itself afterward.
    if (!removing_)
        LoadRecord();
}

void FileTypesWin::LoadRecord()
{
    // Loading sets TextLoading for the whole method and clears it on every exit. The setText and
    // clear calls below then fire textChanged without counting as edits.
    struct Loading {
        bool& flag;
        explicit Loading(bool& f) : flag(f) { flag = true; }
        ~Loading() { flag = false; }
    } loading(TextLoading);

    QTreeWidgetItem* item = selectedRow();
    if (!item) {
        for (QLineEdit* e : {efName, efExt, efNote}) {
            e->clear();
            e->setEnabled(false);
        }
    } else {
        db::Row row;
        // With the database closed, row stays empty and the fields show blank but enabled.
        if (db.isOpen())
            row = db.first(QStringLiteral("Select * from FileTypes where ID=?"), {item->data(0, IdRole)});
        // A row gone from the table shows as an empty type.
        efName->setText(row.columnCount() ? row.text(QStringLiteral("Name")) : QString());
        efExt->setText(row.columnCount() ? row.text(QStringLiteral("Ext")) : QString());
        efNote->setText(row.columnCount() ? row.text(QStringLiteral("Note")) : QString());
        for (QLineEdit* e : {efName, efExt, efNote})
            e->setEnabled(true);
    }
    // A freshly loaded record always has nothing to save or cancel.
    pbSaveChanges->setEnabled(false);
    pbCancel->setEnabled(false);
    pbMakeNewType->setEnabled(true);
    // A single & in a button caption marks a mnemonic, so each one is doubled: the extension "a&b"
    // becomes "a&&b" and the caption shows one &.
    QString ext = efExt->text();
    pbWhat->setText(QStringLiteral("What is a ") + ext.replace(QLatin1Char('&'), QLatin1String("&&"))
                    + QStringLiteral(" file?"));
}

void FileTypesWin::fieldChanged()
{
    if (TextLoading)
        return;
    // Any typed change enables Save and Cancel and blocks Make New Type until a save, or a reload
    // through LoadRecord.
    pbSaveChanges->setEnabled(true);
    pbCancel->setEnabled(true);
    pbMakeNewType->setEnabled(false);
}

void FileTypesWin::pbSaveChanges_Action()
{
    // Without a selected type there is no row to save into.
    QTreeWidgetItem* item = selectedRow();
    if (!item)
        return;
    const QString name = efName->text();
    if (name.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("The name cannot be blank."));
        efName->setFocus();
        return;
    }
    // A non-empty result from Code::BadSQLChar is named in the message and stops the save before
    // any write.
    const QString bad = Code::BadSQLChar(name);
    if (!bad.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Sorry, the name can not contain a ") + bad
                                   + QStringLiteral(". Please remove it."));
        efName->setFocus();
        return;
    }
    if (efExt->text().isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please enter an extension"));
        efExt->setFocus();
        return;
    }
    // The extension is stored lower-cased, while the field keeps the text as typed.
    if (!writeOne(db, QStringLiteral("Update FileTypes Set Name=?, Ext=?, Note=? where ID=?"),
                  {name, efExt->text().toLower(), efNote->text(), item->data(0, IdRole)})) {
        // The edits stay, and Save with them, so that nothing looks stored.
        platform::Dialogs::message(kCantWrite);
        return;
    }
    // Only the name shows in the list, so only its text is updated.
    item->setText(0, name);
    pbSaveChanges->setEnabled(false);
    pbCancel->setEnabled(false);
    pbMakeNewType->setEnabled(true);
    // Raised after each successful save or delete.
    Code::NeedToLoadTypes = true;
}

void FileTypesWin::pbMakeNewType_Action()
{
    if (!db.isOpen()) {
        platform::Dialogs::message(kCantOpen);
        return;
    }
    qint64 id = 0;
    bool written = false;
    {
        // The insert and the reading of lastInsertId happen inside the transaction. id is read
        // even when the insert failed, but it is used only once written is true.
        db::Transaction t(db);
        written = t.ok()
            && db.exec(QStringLiteral("Insert into FileTypes (Name, Ext, Note) values (?, ?, ?)"),
                       {QStringLiteral("New Type"), QString(""), QString("")});
        id = db.lastInsertId();
        written = written && t.commit();
    }
    if (!written) {
        platform::Dialogs::message(kCantWrite);
        return;
    }
    // The new row goes to the end of the list, not its sorted place. Selecting it loads it through
    // TypesList_Change.
    auto* item = new QTreeWidgetItem(TypesList, {QStringLiteral("New Type")});
    item->setData(0, IdRole, QString::number(id));
    selectRow(item);
    pbSaveChanges->setEnabled(false);
}

void FileTypesWin::pbDelete_Action()
{
    const int n = TypesList->topLevelItemCount();
    if (n == 0) {
        platform::Dialogs::message(QStringLiteral("There are no types to delete."));
        return;
    }
    QTreeWidgetItem* item = selectedRow();
    if (!item)
        return;
    if (!platform::Dialogs::cautionOkCancel(QStringLiteral("Delete ") + item->text(0) + QStringLiteral("?"),
                                     QStringLiteral("Quorvane")))
        return;
    const int i = TypesList->indexOfTopLevelItem(item);
    // next is the index that the same place will have once the row is gone. Deleting the first row
    // keeps 0, the last of 5 (i 4) picks 3, and a middle row i 2 picks 2, now its successor. With
    // a single row, next is 0 but nothing remains to select.
    const int next = i == 0 ? 0 : (i == n - 1 ? n - 2 : i);
    if (!writeOne(db, QStringLiteral("Delete from FileTypes where ID=?"), {item->data(0, IdRole)})) {
        platform::Dialogs::message(kCantWrite);
        return;
    }
    // The list's own moves of its selection while the row goes are not
    // choices of the user; the row to show is picked below.
    removing_ = true;
    delete item;
    TypesList->clearSelection();
    // Only a list with rows left gets a new selection.
    if (TypesList->topLevelItemCount() > 0)
        selectRow(TypesList->topLevelItem(next));
    removing_ = false;
    Code::NeedToLoadTypes = true;
    // With no row left this empties and disables the fields.
    LoadRecord();
}

void FileTypesWin::pbWhat_Action()
{
    QString ext = efExt->text();
    // Stars become dashes and the text is lower-cased. An empty extension falls back to "rar", the
    // page the button's first caption names.
    ext.replace(QLatin1Char('*'), QLatin1Char('-'));
    ext = ext.toLower();
    if (ext.isEmpty())
        ext = QStringLiteral("rar");
    // The typed text names one page of the folder, whatever it holds.
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/faq/") + QString::fromLatin1(QUrl::toPercentEncoding(ext))
                                         + QStringLiteral(".html")));
}

void FileTypesWin::pbHelp_Action()
{
    platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/file-types?source=Quorvane")));
}

void FileTypesWin::Event_Activate() { RefreshDownloader(); }
void FileTypesWin::Event_Deactivate() { RefreshDownloader(); }

void FileTypesWin::bodyResized(const QSize& size)
{
    if (!TypesList)
        return;  // the form is still being built
    // Growth is counted from the design and never drops below zero, so a smaller body leaves every
    // control at its design place.
    const int dx = std::max(0, size.width() - kFormWidth);
    const int dy = std::max(0, size.height() - kFormHeight);
    TypesList->resize(156 + dx, 155 + dy);
    // Each control on the right keeps its design y and moves right by dx, while the list grows to
    // 156 + dx by 155 + dy. A body of 662 by 275 gives dx 100 and dy 100.
    for (const auto& [w, at] : rightAnchored_)
        w->move(at.x() + dx, at.y());
}
