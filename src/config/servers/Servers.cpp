/*
 * Builds the "Setup News Servers" window, lists the rows of the Servers table and edits the
 * selected one. Selecting a row calls LoadRecord, which reads that row by the ID kept in the
 * list's hidden column and fills the editors while TextLoading is set, so the filling does not
 * count as an edit. Any later edit goes to recordChanged, which enables Save and Cancel and
 * disables Make New Server. Save, Make New Server and Delete each write inside a transaction and
 * change the list only after a commit. Event_Open runs inside the constructor, before the edge
 * layout records the controls' places, and on a first run with no servers it starts a timer that
 * makes the button to press next draw the eye.
 */
#include "config/servers/Servers.h"

#include "config/servers/EditMenu.h"
#include "config/servers/SitePages.h"
#include "core/Code.h"
#include "core/TextUtils.h"
#include "download/window/Downloader.h"
#include "platform/Attention.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/EscapeKey.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "queue/Queue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

// Save refuses a URL equal to this host, compared without regard to case, so a new server cannot
// be saved until its URL is changed.
const QString Servers::PlaceholderHost = QStringLiteral("news.your-provider.example");

namespace {

// The stored SSL texts by the popup's index.
const char* const kSslTexts[] = {"off", "v3", "v2 or 3", "v2", "v1"};

// The Servers row whose ID the text names, or an empty row when the text
// is no ID or the row cannot be read.
db::Row readServer(db::Database& db, const QString& idText)
{
    // Text that is not a whole decimal number, or a closed database, gives an empty row; callers
    // test for it with columnCount() == 0.
    bool ok = false;
    const qint64 id = idText.toLongLong(&ok);
    if (!ok || !db.isOpen())
        return db::Row();
    // A failed query gives the same empty row, so callers cannot tell a missing row from a failed
    // read.
    try {
        return db.first(QStringLiteral("Select * from Servers where ID=?"), {id});
    } catch (const db::Error&) {
        return db::Row();
    }
}

}  // namespace

Servers::Servers() : platform::Window(Document, true)
{
    setWindowTitle(QStringLiteral("Setup News Servers"));
    // The 554 by 305 content size is the same size later given to layout_.setDesign, and every
    // geometry below is placed for it.
    setContentSize(554, 305, true);
    setMaximumSize(32000, 32000);
    // Placed by the program rather than the window manager, so that it opens
    // wholly on the screen and beside the window in front.
    placeClear(QApplication::activeWindow());
    QWidget* b = body();
    QFont base = platform::Fonts::system(12);
    b->setFont(base);

    auto field = [b](int x, int y, int w, int h) {
        auto* f = new QLineEdit(b);
        f->setGeometry(x, y, w, h);
        // With a custom policy the field emits customContextMenuRequested instead of showing its
        // own menu, and that signal is connected to showEditMenu below.
        f->setContextMenuPolicy(Qt::CustomContextMenu);
        return f;
    };
    auto button = [b](const QString& caption, int x, int y, int w, int h) {
        auto* p = new QPushButton(caption, b);
        p->setGeometry(x, y, w, h);
        p->setAutoDefault(false);
        return p;
    };
    auto label = [b](const QString& text, int x, int y, int w, int h, Qt::Alignment align) {
        auto* l = new QLabel(text, b);
        l->setGeometry(x, y, w, h);
        // Every label is also centred vertically, whatever alignment is passed in.
        l->setAlignment(align | Qt::AlignVCenter);
        return l;
    };
    auto line = [b](QFrame::Shape shape, int x, int y, int w, int h) {
        auto* f = new QFrame(b);
        f->setFrameShape(shape);
        f->setFrameShadow(QFrame::Sunken);
        f->setGeometry(x, y, w, h);
        return f;
    };

    // In tab order.
    ServersList = new QTreeWidget(b);
    ServersList->setGeometry(5, 5, 156, 188);
    // Column 0 shows the name. IdColumn holds the ID as text; it is hidden here and read back by
    // rowIdText.
    ServersList->setColumnCount(2);
    ServersList->setColumnHidden(IdColumn, true);
    ServersList->setRootIsDecorated(false);
    ServersList->setSelectionMode(QAbstractItemView::SingleSelection);
    ServersList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ServersList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ServersList->setDragEnabled(false);
    ServersList->header()->setSectionsMovable(false);
    efName = field(255, 6, 266, 20);
    efURL = field(255, 33, 267, 20);
    efUserName = field(255, 60, 98, 20);
    efPassword = field(424, 60, 98, 20);  // shown as typed
    efConnections = field(255, 86, 31, 20);
    efPort = field(255, 112, 44, 20);  // wide enough for a five-digit port
    pmSSL = new QComboBox(b);
    pmSSL->setGeometry(330, 109, 80, 24);
    // The popup's order must match kSslTexts, because an index is saved as the text at that index.
    // For example, index 2 stores "v2 or 3".
    pmSSL->addItems({"Off", "v3", "v2 or 3", "v2", "v1"});
    pmSSL->setCurrentIndex(0);
    boxActive = new QCheckBox(QStringLiteral("Active"), b);
    boxActive->setGeometry(424, 92, 80, 15);
    boxSetGroup = new QCheckBox(QStringLiteral("Set Newsgroup"), b);
    boxSetGroup->setGeometry(424, 112, 124, 20);
    pbDelete = button(QStringLiteral("Delete Server"), 255, 144, 108, 22);
    pbDelete->setToolTip(QStringLiteral("Delete the selected server."));
    pbMakeNewServer = button(QStringLiteral("Make New Server"), 395, 144, 125, 22);
    pbHelp = button(QStringLiteral("Help"), 255, 171, 108, 22);
    pbCancel = button(QStringLiteral("Cancel"), 395, 171, 55, 22);
    // Cancel and Save start disabled; only recordChanged enables them.
    pbCancel->setEnabled(false);
    pbSaveChanges = button(QStringLiteral("Save"), 466, 171, 55, 22);
    pbSaveChanges->setEnabled(false);
    pbServerOffer = button(QStringLiteral("Get a Usenet account"), 35, 267, 208, 28);
    pbSecurityOffer = button(QStringLiteral("Protect your connection"), 311, 267, 208, 28);

    const Qt::Alignment right = Qt::AlignRight;
    Label1 = label(QStringLiteral("Name:"), 173, 10, 77, 16, right);
    Label2 = label(QStringLiteral("Server URL:"), 166, 36, 84, 16, right);
    Label8 = label(QStringLiteral("User name:"), 166, 64, 84, 15, right);
    Label9 = label(QStringLiteral("Password:"), 358, 64, 62, 16, right);
    StaticText4 = label(QStringLiteral("Connections:"), 166, 89, 84, 15, right);
    StaticText5 = label(QStringLiteral("Port:"), 166, 114, 84, 15, right);
    StaticText6 = label(QStringLiteral("SSL:"), 299, 114, 27, 15, right);
    Separator1 = line(QFrame::HLine, 5, 199, 544, 9);
    Separator2 = line(QFrame::VLine, 269, 205, 10, 100);
    StaticText1 = label(QStringLiteral("Need a Usenet Server?"), 6, 213, 268, 27, Qt::AlignHCenter);
    // The two offers wrap onto a second line: they take the height of two
    // lines, down to the top of their buttons.
    StaticText3 = label(QStringLiteral("A fast provider with SSL connections makes the most of this program."), 6, 242,
                        268, 28, Qt::AlignHCenter);
    StaticText11 = label(QStringLiteral("Need More Security?"), 281, 213, 268, 27, Qt::AlignHCenter);
    StaticText31 = label(QStringLiteral("A private network service encrypts all of your internet traffic."), 278, 242,
                         275, 28, Qt::AlignHCenter);
    QFont headline = platform::Fonts::system(18);
    headline.setBold(true);
    StaticText1->setFont(headline);
    StaticText11->setFont(headline);
    StaticText3->setWordWrap(true);
    StaticText31->setWordWrap(true);
    QFont bold = pbHelp->font();
    bold.setBold(true);
    pbHelp->setFont(bold);

    FirstRunTimer = new QTimer(this);
    // Each one-second tick runs FirstRunTimer_Action. The timer is started only by Event_Open.
    FirstRunTimer->setInterval(1000);

    // Events.
    auto on = [this](const char* place, void (Servers::*handler)()) {
        // Every handler runs through platform::guard under a place name. The six text fields share
        // the name "Servers.TextChange".
        return [this, place, handler] { platform::guard(QString::fromLatin1(place), [&] { (this->*handler)(); }); };
    };
    connect(ServersList, &QTreeWidget::itemSelectionChanged, this,
            on("Servers.ServersList_Change", &Servers::ServersList_Change));
    const std::pair<QLineEdit*, void (Servers::*)()> changes[] = {
        {efName, &Servers::efName_TextChange},           {efURL, &Servers::efURL_TextChange},
        {efUserName, &Servers::efUserName_TextChange},   {efPassword, &Servers::efPassword_TextChange},
        {efConnections, &Servers::efConnections_TextChange}, {efPort, &Servers::efPort_TextChange},
    };
    for (const auto& [f, handler] : changes)
        connect(f, &QLineEdit::textChanged, this, on("Servers.TextChange", handler));
    const std::pair<QLineEdit*, bool (Servers::*)(const QString&)> menus[] = {
        {efName, &Servers::efName_ContextualMenuAction},
        {efURL, &Servers::efURL_ContextualMenuAction},
        {efUserName, &Servers::efUserName_ContextualMenuAction},
        {efPassword, &Servers::efPassword_ContextualMenuAction},
        {efConnections, &Servers::efConnections_ContextualMenuAction},
        {efPort, &Servers::efPort_ContextualMenuAction},
    };
    for (const auto& [f, action] : menus) {
        // The bindings are copied into plain locals so that the lambda captures ordinary
        // variables.
        QLineEdit* fieldPtr = f;
        auto act = action;
        connect(f, &QLineEdit::customContextMenuRequested, this,
                [this, fieldPtr, act](const QPoint& pos) { showEditMenu(fieldPtr, pos, act); });
    }
    connect(boxActive, &QCheckBox::toggled, this, on("Servers.boxActive_Action", &Servers::boxActive_Action));
    connect(boxSetGroup, &QCheckBox::toggled, this, on("Servers.boxSetGroup_Action", &Servers::boxSetGroup_Action));
    // The popup also reports the index that LoadRecord sets, like the fields' textChanged;
    // TextLoading keeps those reports from marking the record changed.
    connect(pmSSL, &QComboBox::currentIndexChanged, this, on("Servers.pmSSL_Change", &Servers::pmSSL_Change));
    connect(pbDelete, &QPushButton::clicked, this, on("Servers.pbDelete_Action", &Servers::pbDelete_Action));
    connect(pbMakeNewServer, &QPushButton::clicked, this,
            on("Servers.pbMakeNewServer_Action", &Servers::pbMakeNewServer_Action));
    connect(pbHelp, &QPushButton::clicked, this, on("Servers.pbHelp_Action", &Servers::pbHelp_Action));
    connect(pbCancel, &QPushButton::clicked, this, on("Servers.pbCancel_Action", &Servers::pbCancel_Action));
    connect(pbSaveChanges, &QPushButton::clicked, this,
            on("Servers.pbSaveChanges_Action", &Servers::pbSaveChanges_Action));
    connect(pbServerOffer, &QPushButton::clicked, this,
            on("Servers.pbServerOffer_Action", &Servers::pbServerOffer_Action));
    connect(pbSecurityOffer, &QPushButton::clicked, this,
            on("Servers.pbSecurityOffer_Action", &Servers::pbSecurityOffer_Action));
    connect(FirstRunTimer, &QTimer::timeout, this, on("Servers.FirstRunTimer_Action", &Servers::FirstRunTimer_Action));
    platform::cancelOnEscape(this, pbCancel);

    // Event_Open opens the database, fills the list and decides on the first-run timer before the
    // layout below takes the controls' places.
    Event_Open();

    // The controls keep their distances to the edges they are held to, from
    // their places after the opening's adjustments.
    layout_.setDesign(QSize(554, 305));
    using L = platform::EdgeLocks;
    // The list is held to all four edges, so it grows with the window in both directions.
    layout_.add(ServersList, L::Left | L::Top | L::Right | L::Bottom);
    for (QWidget* w : std::initializer_list<QWidget*>{efName, efURL, efUserName, efPassword, efConnections, efPort,
                                                      pmSSL, boxActive, boxSetGroup, pbDelete, pbMakeNewServer,
                                                      pbHelp, pbCancel, pbSaveChanges, Label1, Label2, Label8,
                                                      Label9, StaticText4, StaticText5, StaticText6})
        layout_.add(w, L::Top | L::Right);
    for (QWidget* w : std::initializer_list<QWidget*>{pbServerOffer, Separator2, StaticText1, StaticText3})
        layout_.add(w, L::Bottom | L::Left);
    for (QWidget* w : std::initializer_list<QWidget*>{pbSecurityOffer, StaticText11, StaticText31})
        layout_.add(w, L::Bottom | L::Right);
    layout_.add(Separator1, L::Bottom | L::Left | L::Right);
    // The layout is applied once at the present body size, which can already differ from the
    // design size; later sizes arrive through bodyResized.
    layout_.apply(body()->size());
}

// Runs from Event_Open on every platform. It gives the buttons the standard system font in place
// of the 12-point body font, with Help kept bold.
void Servers::AdjustForMac()
{
    const QFont standard = platform::Fonts::system();
    for (QPushButton* p : {pbCancel, pbDelete, pbHelp, pbMakeNewServer, pbSaveChanges}) {
        QFont f = standard;
        f.setBold(p == pbHelp);
        p->setFont(f);
    }
    for (QPushButton* p : {pbServerOffer, pbSecurityOffer}) {
        p->setFont(standard);
        // Each offer button moves 3 down and gets a height of 20. For example, pbServerOffer goes
        // from y 267 with height 28 to y 270 with height 20, so it ends at 290 instead of 295.
        p->setGeometry(p->x(), p->y() + 3, p->width(), 20);
    }
    pmSSL->move(pmSSL->x(), pmSSL->y() - 2);
    // Cancel goes from 55 to 60 wide. It starts at x 395, so it now ends at 455, still short of
    // Save at 466.
    pbCancel->resize(pbCancel->width() + 5, pbCancel->height());
}

void Servers::Event_Open()
{
    AdjustForMac();
    // On failure the window still opens. LoadServers then returns at once and the list stays
    // empty.
    if (!db.open(Code::fGlobalDB))
        platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
    ServersList->setHeaderLabels({QStringLiteral("Servers"), QStringLiteral("ID")});
    ServersList->headerItem()->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
    ServersList->setColumnWidth(0, 135);
    // The editors stay disabled until LoadRecord reads a selected row.
    for (QWidget* w : std::initializer_list<QWidget*>{efName, efURL, efUserName, efPassword, efConnections, efPort,
                                                      pmSSL, pbSaveChanges, boxActive, boxSetGroup})
        w->setEnabled(false);
    LoadServers();
    // The timer runs only on a first run with an empty list. In every other case it is stopped.
    if (Code::FirstRun && ServersList->topLevelItemCount() == 0)
        FirstRunTimer->start();
    else
        FirstRunTimer->stop();
}

// Appends rows without clearing the list, and is called only from Event_Open. A failed query
// leaves the list as it was.
void Servers::LoadServers()
{
    if (!db.isOpen())
        return;
    db::Rows rows;
    try {
        rows = db.query(QStringLiteral("Select * from Servers Order by Name"));
    } catch (const db::Error&) {
        return;
    }
    for (const db::Row& r : rows) {
        auto* row = new QTreeWidgetItem(ServersList);
        row->setText(0, r.text(QStringLiteral("Name")));
        // The ID is stored as decimal text; readServer parses it back when the row is used.
        row->setText(IdColumn, QString::number(r.integer(QStringLiteral("ID"))));
    }
}

QTreeWidgetItem* Servers::selectedRow() const
{
    const QList<QTreeWidgetItem*> s = ServersList->selectedItems();
    // Single selection, so at most one row is selected.
    return s.isEmpty() ? nullptr : s.first();
}

QString Servers::rowIdText(const QTreeWidgetItem* row) { return row ? row->text(IdColumn) : QString(); }

void Servers::ServersList_Change() { LoadRecord(); }

void Servers::setEditorsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{efName, efURL, efUserName, efPassword, efConnections, efPort,
                                                      pmSSL, boxActive, boxSetGroup})
        w->setEnabled(enabled);
}

// Always reads the row afresh from the table, which is how Cancel throws away pending edits.
void Servers::LoadRecord()
{
    // The editors' change events, raised by the filling below, must not
    // mark the record as changed; the flag drops again however this ends.
    TextLoading = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{TextLoading};

    const QTreeWidgetItem* row = selectedRow();
    const db::Row r = row ? readServer(db, rowIdText(row)) : db::Row();
    // An empty row comes from readServer when there is no selection or the row cannot be read.
    if (r.columnCount() == 0) {
        // Nothing selected, or the row cannot be read: nothing to edit.
        for (QLineEdit* f : {efName, efURL, efUserName, efPassword, efConnections, efPort})
            f->setText(QString());
        pmSSL->setCurrentIndex(0);
        boxActive->setChecked(false);
        boxSetGroup->setChecked(false);
        setEditorsEnabled(false);
    } else {
        efName->setText(r.text(QStringLiteral("Name")));
        efURL->setText(r.text(QStringLiteral("URL")));
        efUserName->setText(r.text(QStringLiteral("Username")));
        efPassword->setText(r.text(QStringLiteral("Password")));
        efConnections->setText(r.text(QStringLiteral("Connections")));
        efPort->setText(r.text(QStringLiteral("Port")));
        const QString ssl = r.text(QStringLiteral("SSL"));
        // The stored text is matched against kSslTexts without regard to case, so "V2 or 3"
        // selects index 2. Text that matches none falls back to index 0, "Off".
        int index = 0;
        for (int i = 0; i < 5; ++i)
            if (ssl.compare(QLatin1String(kSslTexts[i]), Qt::CaseInsensitive) == 0) {
                index = i;
                break;
            }
        pmSSL->setCurrentIndex(index);
        // Only a lowercase "y" checks the box; any other text leaves it unchecked. Save writes "y"
        // or "n".
        boxActive->setChecked(r.text(QStringLiteral("Active")) == QLatin1String("y"));
        boxSetGroup->setChecked(r.text(QStringLiteral("SetGroup")) == QLatin1String("y"));
        setEditorsEnabled(true);
    }
    // After a load the record is clean: Save and Cancel are off and Make New Server is on.
    pbSaveChanges->setEnabled(false);
    pbCancel->setEnabled(false);
    pbMakeNewServer->setEnabled(true);
}

// While edits are pending, Make New Server is disabled. Selecting another row still reloads the
// editor through LoadRecord, which drops the edits.
void Servers::recordChanged()
{
    if (TextLoading)
        return;
    pbSaveChanges->setEnabled(true);
    pbCancel->setEnabled(true);
    pbMakeNewServer->setEnabled(false);
}

void Servers::pbCancel_Action() { LoadRecord(); }

void Servers::pbSaveChanges_Action()
{
    // The checks run in order: name present, name accepted by BadSQLChar, then URL present and not
    // the placeholder. Each failure focuses its field and returns with the edit still pending.
    if (efName->text().isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Please enter a name for the server."));
        efName->setFocus();
        return;
    }
    // A non-empty result is put into the message as what the name may not contain.
    const QString bad = Code::BadSQLChar(efName->text());
    if (!bad.isEmpty()) {
        platform::Dialogs::message(QStringLiteral("Sorry, the name can not contain a ") + bad
                                   + QStringLiteral(". Please remove it."));
        efName->setFocus();
        return;
    }
    if (efURL->text().isEmpty() || efURL->text().compare(PlaceholderHost, Qt::CaseInsensitive) == 0) {
        platform::Dialogs::message(
            QStringLiteral("Please enter your news server's URL. It usually something like this: news.example.com"));
        efURL->setFocus();
        return;
    }

    // The row is written only when it can be read, and the window shows
    // the save only when it was committed: a failed save stays pending.
    QTreeWidgetItem* row = selectedRow();
    if (!row)
        return;
    const QString idText = rowIdText(row);
    // The row is read again to confirm that it still exists and to take its ID from the table
    // itself.
    const db::Row record = readServer(db, idText);
    if (record.columnCount() == 0)
        return;
    const int sslIndex = pmSSL->currentIndex();
    // An index outside 0 to 4, such as -1 when the popup has no current item, stores "off".
    const QString ssl = QLatin1String(sslIndex >= 0 && sslIndex < 5 ? kSslTexts[sslIndex] : "off");
    {
        // The braces end the transaction's scope before the list and the buttons are touched.
        db::Transaction t(db);
        if (!t.ok())
            return;
        const bool written = db.exec(
            QStringLiteral("Update Servers Set Name=?, URL=?, Username=?, Password=?, Connections=?, Port=?, "
                           "Active=?, SetGroup=?, SSL=? where ID=?"),
            {efName->text(), efURL->text(), efUserName->text(), efPassword->text(), efConnections->text(),
             efPort->text(), QString::fromLatin1(boxActive->isChecked() ? "y" : "n"),
             QString::fromLatin1(boxSetGroup->isChecked() ? "y" : "n"), ssl,
             record.value(QStringLiteral("ID"))});
        if (!written || !t.commit())
            return;
    }

    // Only the name cell changes; the row stays where it was in the list.
    row->setText(0, efName->text());
    pbSaveChanges->setEnabled(false);
    pbCancel->setEnabled(false);
    Code::NoServers = false;
    // These warnings come after the save has already been written, and they compare the port text
    // exactly: "563" with no SSL, or "119" with any SSL choice.
    if (sslIndex == 0 && efPort->text() == QLatin1String("563"))
        platform::Dialogs::message(QStringLiteral("Port 563 usually requires that SSL be turned on. Check with your "
                                                  "provider if you get a connection error."));
    if (sslIndex > 0 && efPort->text() == QLatin1String("119"))
        platform::Dialogs::message(QStringLiteral("Port 119 usually requires that SSL be turned off.  Check with "
                                                  "your provider if you get a connection error."));
    // An active timer means the first run. Both buttons lose their attention look, the Queue
    // window is brought forward and this window closes, so the Downloader notice is skipped.
    if (FirstRunTimer->isActive()) {
        FirstRunTimer->stop();
        platform::Attention::end(pbSaveChanges);
        platform::Attention::end(pbMakeNewServer);
        platform::Dialogs::message(
            QStringLiteral("Now, you need to import an NZB file with the Import button on the Queue window."));
        Queue* q = Queue::instance();
        q->show();
        q->raise();
        close();
        return;
    }
    // Shown after each successful save when the Downloader window is open.
    if (Code::DownloaderOpen)
        platform::Dialogs::message(QStringLiteral(
            "Changes made here will not take affect until you close, and re-open the Downloader window. Close the "
            "Downloader now if you don't want to see this message."));
}

void Servers::pbMakeNewServer_Action()
{
    // The new row gets the name "New Server", the placeholder host, no user name or password, 4
    // connections, port 119, Active "y" and SetGroup "n". SSL is not given, and LoadRecord shows
    // "Off" for any text that matches none of kSslTexts.
    qint64 id = 0;
    {
        // A row is listed only when its insert was committed, so that the
        // list never carries the ID of another row.
        db::Transaction t(db);
        if (!t.ok())
            return;
        if (!db.exec(QStringLiteral("Insert into Servers (Name, URL, Username, Password, Connections, Port, Active, "
                                    "SetGroup) values (?, ?, ?, ?, ?, ?, ?, ?)"),
                     {QStringLiteral("New Server"), PlaceholderHost, QString(), QString(), 4, 119,
                      QStringLiteral("y"), QStringLiteral("n")}))
            return;
        // The ID is taken before the commit, while the insert is still the last one on this
        // connection.
        id = db.lastInsertId();
        if (!t.commit())
            return;
    }
    // The new row is appended at the end of the list, not in name order.
    auto* row = new QTreeWidgetItem(ServersList);
    row->setText(0, QStringLiteral("New Server"));
    row->setText(IdColumn, QString::number(id));
    ServersList->setCurrentItem(row);  // single selection: selects it, which loads the record
    row->setSelected(true);
    pbSaveChanges->setEnabled(false);
}

void Servers::pbDelete_Action()
{
    // The empty list is checked before the selection, so each case gets its own message.
    if (ServersList->topLevelItemCount() == 0) {
        platform::Dialogs::message(QStringLiteral("There are no servers to delete."));
        return;
    }
    QTreeWidgetItem* row = selectedRow();
    if (!row) {
        platform::Dialogs::message(QStringLiteral("Please click on a server first."));
        return;
    }
    bool ok = false;
    // The ID is parsed before the question; a row whose ID text does not parse is asked about but
    // then left alone.
    const qint64 id = rowIdText(row).toLongLong(&ok);
    if (!platform::Dialogs::cautionOkCancel(QStringLiteral("Delete ") + row->text(0) + QStringLiteral("?"),
                                     QStringLiteral("Quorvane")))
        return;
    if (!ok)
        return;
    {
        // The row leaves the list only when it left the table.
        db::Transaction t(db);
        if (!t.ok() || !db.exec(QStringLiteral("Delete from Servers where ID=?"), {id}) || !t.commit())
            return;
    }
    // Dropping the selection first reloads the editor as "no server selected".
    ServersList->clearSelection();
    // Deleting the item removes it from the tree widget.
    delete row;
    // Cleared again after the removal, so no row is left selected once the deleted one is gone.
    ServersList->clearSelection();
    // With no rows left, the fields are blanked and the buttons are set as after loading nothing.
    if (ServersList->topLevelItemCount() == 0) {
        for (QLineEdit* f : {efName, efURL, efUserName, efPassword, efConnections, efPort})
            f->setText(QString());
        boxActive->setChecked(false);
        boxSetGroup->setChecked(false);
        pbSaveChanges->setEnabled(false);
        pbCancel->setEnabled(false);
        pbMakeNewServer->setEnabled(true);
    }
}

void Servers::FirstRunTimer_Action()
{
    // Only the button to press next keeps drawing the eye: one that is no
    // longer next goes back to its plain look.
    if (pbSaveChanges->isEnabled())
        platform::Attention::toggle(pbSaveChanges);
    else
        platform::Attention::end(pbSaveChanges);
    // The name field is disabled while no server is loaded, so Make New Server keeps drawing the
    // eye until a server is selected or created.
    if (!efName->isEnabled())
        platform::Attention::toggle(pbMakeNewServer);
    else
        platform::Attention::end(pbMakeNewServer);
}

// Each help and offer button opens the page that servers::sitePage gives for its path.
void Servers::pbHelp_Action() { platform::Desktop::openUrl(servers::sitePage(QStringLiteral("/help/servers.html"))); }
void Servers::pbServerOffer_Action() { platform::Desktop::openUrl(servers::sitePage(QStringLiteral("/offers/usenet.html"))); }
void Servers::pbSecurityOffer_Action()
{
    platform::Desktop::openUrl(servers::sitePage(QStringLiteral("/offers/security.html")));
}

// Event_Activate and Event_Deactivate both call this, on every change of this window's activation.
void Servers::refreshDownloader()
{
    Downloader::RefreshOpen();
}

// Builds the same Cut, Copy and Paste items for the fields' menus and the window's menu, and
// always reports success.
bool Servers::Event_ConstructContextualMenu(QMenu* menu)
{
    servers::appendEditItems(menu);
    return true;
}

// Every field handler reports any item as handled, because editFieldAction returns true.
bool Servers::efName_ContextualMenuAction(const QString& item) { return servers::editFieldAction(efName, item); }
bool Servers::efURL_ContextualMenuAction(const QString& item) { return servers::editFieldAction(efURL, item); }
bool Servers::efUserName_ContextualMenuAction(const QString& item)
{
    return servers::editFieldAction(efUserName, item);
}
bool Servers::efPassword_ContextualMenuAction(const QString& item)
{
    return servers::editFieldAction(efPassword, item);
}
bool Servers::efConnections_ContextualMenuAction(const QString& item)
{
    return servers::editFieldAction(efConnections, item);
}
bool Servers::efPort_ContextualMenuAction(const QString& item) { return servers::editFieldAction(efPort, item); }

void Servers::showEditMenu(QLineEdit* field, const QPoint& where, bool (Servers::*action)(const QString&))
{
    // A fresh menu is built for each request. exec waits until an item is chosen or the menu is
    // dismissed, and a dismissal gives null.
    QMenu menu;
    if (!Event_ConstructContextualMenu(&menu))
        return;
    if (QAction* chosen = menu.exec(field->mapToGlobal(where))) {
        const QString item = chosen->text();
        // The chosen item's text ("Cut", "Copy" or "Paste") selects what editFieldAction does to
        // this field.
        platform::guard(QStringLiteral("Servers.ContextualMenuAction"), [&] { (this->*action)(item); });
    }
}

void Servers::contextMenuEvent(QContextMenuEvent* event)
{
    // Elsewhere in the window the menu shows but its items act on nothing.
    QMenu menu;
    // The chosen action is discarded, since no field is tied to this menu.
    if (Event_ConstructContextualMenu(&menu))
        menu.exec(event->globalPos());
}
