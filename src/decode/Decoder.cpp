// The decoder window on the main thread: its form, its modes, the watch
// timer that takes the next complete file, the interface timer that shows
// the worker's progress and hands each finished file to the queue.

#include "decode/Decoder.h"

#include "app/App.h"
#include "app/Welcome.h"
#include "core/Code.h"
#include "core/DebugLog.h"
#include "core/Task.h"
#include "decode/LeftOverTemps.h"
#include "download/window/Downloader.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/Fonts.h"
#include "platform/Guard.h"
#include "queue/Queue.h"
#include "queue/QueuePartFiles.h"
#include "queue/QueueText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace {

constexpr int kFormWidth = 356;
constexpr int kFormHeight = 75;

// The queue window, made and shown again when the user has closed it;
// not shown while the program only waits for its work to end before it
// ends, nor during the quit.
Queue* queueWindow()
{
    const bool open = Queue::isOpen();
    Queue* q = Queue::instance();
    if (!open && !App::instance()->endingWhenIdle() && !App::instance()->quitting())
        q->show();
    return q;
}

int clampToInt(qint64 v)
{
    return static_cast<int>(std::clamp<qint64>(v, 0, std::numeric_limits<int>::max()));
}

// Removes the temporary pair of decoder `id` that a run cut short left
// in the Parts folder. Another window of that ID still at work (one closed
// while its worker runs; main thread only, so none starts meanwhile) is
// using the pair, and a name that a file of the queue or the hold carries
// is never touched.
void removeOwnLeftOverTemps(qint64 id, db::Database& db)
{
    if (!db.isOpen())
        return;
    auto busy = [id](const Decoder* d) { return d->ID == id && (!d->ThreadFlag || Concat::IsRunningFor(d)); };
    for (QWidget* w : QApplication::topLevelWidgets())
        if (const auto* d = qobject_cast<const Decoder*>(w); d && busy(d))
            return;
    {
        std::lock_guard<std::mutex> lock(Code::DecodersLock);
        if (std::any_of(Code::Decoders.cbegin(), Code::Decoders.cend(), busy))
            return;
    }
    auto queued = [&db](const QString& name) {
        try {
            return db.first(QStringLiteral("Select 1 as n from NZBFiles where casefold(Filename)=casefold(?) "
                                           "union all Select 1 from Hold where casefold(Filename)=casefold(?)"),
                            {name, name})
                       .columnCount()
                > 0;
        } catch (...) {
            return true;  // unknown: kept
        }
    };
    for (const QString& path : decode::RemoveOwnTemps(Code::fParts.get(), id, queued))
        Code::WriteDebug(QStringLiteral("Decoder") + QString::number(id) + QStringLiteral(".Init"),
                         QStringLiteral("Removed a temporary file of a decode cut short: ") + path);
}

}  // namespace

Decoder::Decoder() : platform::Window(Document, false)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Decoder"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setContentSize(kFormWidth, kFormHeight, true);
    setMaximumSize(32000, 32000);

    Bar1 = new QProgressBar(body());
    Bar1->setGeometry(5, 7, 346, 12);
    Bar1->setRange(0, 100);
    Bar1->setValue(0);
    Bar1->setTextVisible(false);

    pbHelp = new QPushButton(QStringLiteral("Help"), body());
    pbHelp->setGeometry(5, 29, 62, 22);
    QFont bold = pbHelp->font();
    bold.setBold(true);
    pbHelp->setFont(bold);
    pbHelp->setToolTip(QStringLiteral("Go to help page."));

    pbStart = new QPushButton(QStringLiteral("Start"), body());
    pbStart->setGeometry(216, 30, 62, 22);
    pbStart->setToolTip(QStringLiteral("Start the decoder."));

    pbStop = new QPushButton(QStringLiteral("Stop"), body());
    pbStop->setGeometry(290, 29, 62, 22);
    pbStop->setToolTip(QStringLiteral("Stop decoding when the current file, if any, is done."));

    tWatch = new QTimer(this);
    tWatch->setInterval(1000);

    stStatus = new QLabel(QStringLiteral("Waiting."), body());
    stStatus->setGeometry(5, 55, 346, 18);

    tGUI = new QTimer(this);
    tGUI->setInterval(100);

    connect(pbHelp, &QPushButton::clicked, this, [this] { pbHelp_Action(); });
    connect(pbStart, &QPushButton::clicked, this, [this] { pbStart_Action(); });
    connect(pbStop, &QPushButton::clicked, this, [this] { pbStop_Action(); });
    connect(tWatch, &QTimer::timeout, this, [this] { tWatch_Action(); });
    connect(tGUI, &QTimer::timeout, this, [this] { tGUI_Action(); });

    Event_Open();

    // Bar1 keeps its top and height (released from the bottom edge), the
    // buttons and the status line follow the bottom edge.
    placements_ = {
        {Bar1, Bar1->geometry(), false, true, false},
        {pbHelp, pbHelp->geometry(), false, false, true},
        {pbStart, pbStart->geometry(), true, false, true},
        {pbStop, pbStop->geometry(), true, false, true},
        {stStatus, stStatus->geometry(), false, true, true},
    };
}

Decoder::~Decoder()
{
    // A decoder deleted outright (not closed) must still outlive the
    // assembly running on it.
    Concat::WaitFor(this);
    {
        std::lock_guard<std::mutex> lock(Code::DecodersLock);
        Code::Decoders.erase(std::remove(Code::Decoders.begin(), Code::Decoders.end(), this), Code::Decoders.end());
    }
    // A file finished after the window was closed still reaches the queue.
    if (!QCoreApplication::closingDown())
        platform::guard(QStringLiteral("Decoder.Close"), [this] { deliverHandOver(); });
}

Decoder* Decoder::findOpen(qint64 id)
{
    std::lock_guard<std::mutex> lock(Code::DecodersLock);
    for (Decoder* d : Code::Decoders)
        if (d->ID == id)
            return d;
    return nullptr;
}

void Decoder::Event_Open()
{
    platform::guard(QStringLiteral("Decoder.Open"), [this] {
        if (!db.open(Code::fGlobalDB))
            platform::Dialogs::message(QStringLiteral("Can't open Quorvane-64.sqlite database file."));
        AdjustForMac();
    });
}

void Decoder::AdjustForMac()
{
    platform::guard(QStringLiteral("Decoder.AdjustForMac"), [this] {
        for (QPushButton* b : {pbHelp, pbStart, pbStop}) {
            QRect r = b->geometry();
            r.setHeight(20);
            b->setGeometry(r);
            QFont f = platform::Fonts::system();
            f.setBold(b->font().bold());
            b->setFont(f);
        }
    });
}

void Decoder::Init()
{
    bool hasRow = false;
    platform::guard(QStringLiteral("Decoder.Init"), [this, &hasRow] {
        Code::TopDecoderID = ID;
        setWindowTitle(QStringLiteral("Decoder ") + QString::number(ID));
        ThreadFlag = true;
        if (!db.isOpen())
            throw std::runtime_error("no database");
        const db::Row row = db.first(QStringLiteral("Select * from Decoders where ID=?"), {ID});
        if (row.columnCount() == 0)
            throw std::runtime_error("no Decoders row");
        hasRow = true;
        setGeometry(platform::correctedGeometry(static_cast<int>(row.integer(QStringLiteral("Left"))),
                                                static_cast<int>(row.integer(QStringLiteral("Top"))),
                                                static_cast<int>(row.integer(QStringLiteral("Width"))),
                                                static_cast<int>(row.integer(QStringLiteral("Height"))),
                                                QSize(kFormWidth, kFormHeight)));
    });
    // Without its stored geometry the window still goes on into "Wait" with
    // the form's geometry, so that it can decode.
    platform::guard(QStringLiteral("Decoder.Init"), [this] {
        pbStop->setEnabled(false);
        DecodeMode = QStringLiteral("Wait");
        tWatch->start();
        initDone_ = true;
    });
    // A decoder coming up idle has no file in work: what an earlier run of
    // this decoder cut short left of its own temporary files belongs to no
    // file of the queue any more. A window of an ID with no row is no such
    // decoder: files of that name may be anyone's.
    if (hasRow)
        platform::guard(QStringLiteral("Decoder.Init"), [this] { removeOwnLeftOverTemps(ID, db); });
}

void Decoder::pbHelp_Action()
{
    platform::guard(QStringLiteral("Decoder.pbHelp.Action"), [] {
        platform::Desktop::openUrl(MakerPage(QStringLiteral("/usenet/quorvane/decoder?source=Quorvane")));
    });
}

void Decoder::pbStart_Action()
{
    platform::guard(QStringLiteral("Decoder.pbStart.Action"), [this] {
        DecodeMode = QStringLiteral("Scan");
        pbStop->setEnabled(true);
        pbStart->setEnabled(false);
    });
}

void Decoder::pbStop_Action()
{
    // tGUI keeps running: a file finished after the stop is still handed
    // over.
    platform::guard(QStringLiteral("Decoder.pbStop.Action"), [this] {
        pbStop->setEnabled(false);
        pbStop->setText(QStringLiteral("Wait..."));
        DecodeMode = QStringLiteral("Stop");
    });
}

void Decoder::tWatch_Action()
{
    platform::guard(QStringLiteral("Decoder.tWatch.Action"), [this] {
        if (DecodeMode == QLatin1String("Wait"))
            return;
        {
            // Under the lock, so a percentage never replaces the final 100.
            std::lock_guard<std::mutex> lock(fieldsLock);
            if (Decoding) {
                const double total = TotalDecodeBytes;
                const double percent = total > 0 ? DecodeFileLength / total * 100.0 : 0.0;
                barPosition = std::clamp<qint64>(static_cast<qint64>(percent), 0, 100);
                return;
            }
        }
        if (!ThreadFlag)
            return;
        if (DecodeMode == QLatin1String("Stop")) {
            pbStart->setEnabled(true);
            pbStop->setText(QStringLiteral("Stop"));
            DecodeMode = QStringLiteral("Wait");
            return;
        }
        // One finished file waits at a time: the next is taken once the
        // queue has this one.
        if (CallQueueFileDone || idBusyElsewhere())
            return;
        const QString entry = queueWindow()->FeedDecoder();
        if (entry.isEmpty())
            return;
        const qsizetype dash = entry.indexOf(QLatin1Char('-'));
        TotalParts = dash < 0 ? 0 : QueueText::IntVal(entry.left(dash));
        TheFilename = entry.mid(dash + 1).left(9999);
        PartArticles = queuedArticles(TheFilename);
        ThreadFlag = false;
        Bar1->setMaximum(clampToInt(TotalParts));
        Bar1->setValue(0);
        Bar1->repaint();
        barMax = TotalParts;
        barPosition = 0;
        setStatusText(QStringLiteral("Assembling: ") + TheFilename);
        stStatus->setText(StatusText());
        stStatus->repaint();
        StartConcat();
    });
}

void Decoder::StartConcat()
{
    try {
        tGUI->start();
        ThreadFlag = false;
        PartsFolder = Code::fParts.get();
        DownloadsFolder = Code::fDownloads.get();
        auto* worker = new Concat;
        worker->pDecoder = this;
        worker->Start();
    } catch (...) {
        platform::logUnknownError(QStringLiteral("Decoder.StartConcat"));
        if (!Concat::IsRunningFor(this)) {
            // No worker took the file: it goes back to be taken next.
            if (Queue::isOpen()) {
                std::lock_guard<std::mutex> lock(Code::csDecodeLock);
                Queue::existing()->DecodeStack.push_back(QString::number(TotalParts) + QLatin1Char('-') + TheFilename);
            }
            ThreadFlag = true;
        }
    }
}

void Decoder::tGUI_Action()
{
    platform::guard(QStringLiteral("Decoder.tGUI.Action"), [this] {
        deliverHandOver();
        qint64 position;
        qint64 maximum;
        QString status;
        {
            std::lock_guard<std::mutex> lock(fieldsLock);
            position = barPosition;
            maximum = barMax;
            status = statusText;
        }
        // The maximum first: a bar refuses a value above its maximum.
        if (Bar1->maximum() != clampToInt(maximum)) {
            Bar1->setMaximum(clampToInt(maximum));
            Bar1->repaint();
        }
        if (Bar1->value() != clampToInt(position)) {
            Bar1->setValue(clampToInt(position));
            Bar1->repaint();
        }
        if (stStatus->text() != status) {
            stStatus->setText(status);
            stStatus->repaint();
        }
    });
}

void Decoder::deliverHandOver()
{
    QString theFilename;
    QString realFilename;
    QString finished;
    {
        std::lock_guard<std::mutex> lock(fieldsLock);
        if (!CallQueueFileDone)
            return;
        // Cleared first, so a file is never handed over twice.
        CallQueueFileDone = false;
        theFilename = std::exchange(pTheFilename, QString());
        realFilename = std::exchange(pRealFilename, QString());
        finished = std::exchange(pfTemp, QString());
    }
    Code::WriteDebug(QStringLiteral("Decoder.tGUI.Action"), QStringLiteral("Calling Queue.FileDone()."));
    // Until FileDone has returned the file is this hand-over's: the queue
    // window made below loads the list, and must not take the placing
    // note for a completion cut short and finish it a second time.
    const QString key = theFilename.toCaseFolded();
    handingOver().append(key);
    const auto release = qScopeGuard([&key] { handingOver().removeOne(key); });
    queueWindow()->FileDone(theFilename, realFilename, finished);
}

QStringList& Decoder::handingOver()
{
    static QStringList names;
    return names;
}

QSet<QString> Decoder::NamesBeingHandedOver()
{
    const QStringList& names = handingOver();
    return QSet<QString>(names.cbegin(), names.cend());
}

std::optional<QMultiHash<qint64, QByteArray>> Decoder::queuedArticles(const QString& filename)
{
    try {
        if (!db.isOpen())
            return std::nullopt;
        const db::Row row =
            db.first(QStringLiteral("Select Parts from NZBFiles where Filename=? Order by TheOrder"), {filename});
        if (row.columnCount() == 0)
            return std::nullopt;
        return QueuePartFiles::ArticlesByNumber(row.text(QStringLiteral("Parts")));
    } catch (...) {
        return std::nullopt;
    }
}

bool Decoder::idBusyElsewhere() const
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const auto* other = qobject_cast<const Decoder*>(w);
        if (other && other != this && other->ID == ID && !other->ThreadFlag)
            return true;
    }
    return false;
}

void Decoder::SaveSize()
{
    platform::guard(QStringLiteral("Decoder.SaveSize"), [this] {
        if (!db.isOpen())
            return;
        const QRect g = geometry();
        if (g.top() < 1 || g.height() < 1)
            return;
        db::Transaction t(db);
        db.exec(QStringLiteral("Update Decoders Set Top=?, Left=?, Height=?, Width=? Where ID=?"),
                {g.top(), g.left(), g.height(), g.width(), ID});
        t.commit();
    });
}

void Decoder::Event_Activate()
{
    platform::guard(QStringLiteral("Decoder.Activate"), [this] {
        Code::TopDecoderID = ID;
        Downloader::RefreshOpen();
    });
}

void Decoder::Event_Deactivate()
{
    platform::guard(QStringLiteral("Decoder.Deactivate"), [] {
        Downloader::RefreshOpen();
    });
}

void Decoder::bodyResized(const QSize& size)
{
    const int dw = size.width() - kFormWidth;
    const int dh = size.height() - kFormHeight;
    for (const Placement& p : placements_) {
        QRect r = p.rect;
        if (p.width)
            r.setWidth(std::max(0, r.width() + dw));
        else if (p.right)
            r.moveLeft(r.left() + dw);
        if (p.bottom)
            r.moveTop(r.top() + dh);
        p.control->setGeometry(r);
    }
}

void Decoder::resizeEvent(QResizeEvent* event)
{
    platform::Window::resizeEvent(event);
    if (initDone_)
        platform::guard(QStringLiteral("Decoder.Resized"), [this] { SaveSize(); });
}

void Decoder::closeEvent(QCloseEvent* event)
{
    platform::guard(QStringLiteral("Decoder.Close"), [this] {
        if (initDone_)
            SaveSize();
        // A closed window takes no further file; one it has finished goes
        // to the queue now, one in work when its worker ends.
        tWatch->stop();
        deliverHandOver();
    });
    platform::Window::closeEvent(event);
    closed_ = event->isAccepted();
}

void Decoder::setStatusText(const QString& text)
{
    std::lock_guard<std::mutex> lock(fieldsLock);
    statusText = text;
}

QString Decoder::StatusText() const
{
    std::lock_guard<std::mutex> lock(fieldsLock);
    return statusText;
}
