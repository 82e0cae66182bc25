/*
 * Reads numbers from the queue's text cells, builds and checks paths of items in a folder, and
 * looks many names up in one folder at once. Val and IntVal read the number a cell starts with.
 * FolderItem refuses names a folder cannot hold before any path is built. InChunks splits an index
 * range over up to eight threads. inFolder opens the folder once, so ExistingItems and SavedParts
 * can look each name up relative to that one descriptor from every thread. TotalBytesCell and
 * IsPar2IndexName are fixed text rules for a cell and a file name.
 */
#include "queue/QueueText.h"

#include "core/Fd.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include <cmath>

namespace QueueText {

// Up to 15 digits can neither overflow qint64 nor lose precision in a double, because 10^15 is
// below 2^53.
double Val(QStringView text)
{
    // Plain digits, the common case, without the general parse.
    if (!text.isEmpty() && text.size() <= 15) {
        qint64 v = 0;
        bool digitsOnly = true;
        for (QChar c : text) {
            if (c.unicode() < '0' || c.unicode() > '9') {
                digitsOnly = false;
                break;
            }
            v = v * 10 + (c.unicode() - '0');
        }
        if (digitsOnly)
            return static_cast<double>(v);
    }
    // The general path skips blanks and reads an optional sign, ASCII digits and a fraction. An
    // exponent is taken only when digits follow it. " -1.5e3x" gives -1500, "1e" gives 1, ".5"
    // gives 0.5, and "." gives 0.
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text[i] == u' ' || text[i] == u'\t'))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype digitsFrom = i;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    bool any = i > digitsFrom;
    if (i < n && text[i] == u'.') {
        qsizetype j = i + 1;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9')
            ++j;
        if (j > i + 1)
            any = true;
        if (any)
            i = j;
    }
    if (!any)
        return 0;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'+' || text[j] == u'-'))
            ++j;
        const qsizetype expFrom = j;
        while (j < n && text[j].unicode() >= '0' && text[j].unicode() <= '9')
            ++j;
        if (j > expFrom)
            i = j;
    }
    bool ok = false;
    const double v = text.mid(start, i - start).toDouble(&ok);
    // Text that cannot be parsed, or an overflow such as "1e999", gives 0.
    return ok && std::isfinite(v) ? v : 0;
}

// Values beyond ±9.2e18, just inside qint64's range, are clamped so the cast cannot overflow.
// Other values are cut toward zero: "-2.7" gives -2.
qint64 IntVal(QStringView text)
{
    const double v = Val(text);
    if (v >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (v <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(v);
}

// Only the name is checked: the path is folder + "/" + name, whether or not the item exists. A
// name over 255 bytes in UTF-8 is refused.
std::optional<QString> FolderItem(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name.toUtf8().size() > 255)
        return std::nullopt;
    return folder + QLatin1Char('/') + name;
}

// Returning nothing tells a name the folder cannot hold apart from an item that is simply missing.
std::optional<bool> FolderItemExists(const QString& folder, const QString& name)
{
    const std::optional<QString> path = FolderItem(folder, name);
    if (!path)
        return std::nullopt;
    return QFileInfo::exists(*path);
}

void InChunks(size_t count, const std::function<void(size_t, size_t)>& check)
{
    // Below a few hundred names a thread costs more than it saves.
    constexpr size_t kPerThread = 512;
    // hardware_concurrency may report 0, so at least one core is counted.
    const size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // For example, 1500 names on eight cores need 3 threads with chunks of 500: [0,500),
    // [500,1000) and [1000,1500). Fewer than 513 names, including none, stay on the caller's
    // thread.
    const size_t threads = std::min<size_t>({cores, 8, (count + kPerThread - 1) / kPerThread});
    if (threads <= 1) {
        check(0, count);
        return;
    }
    const size_t chunk = (count + threads - 1) / threads;
    // A chunk that throws (no memory) ends no thread and no process: every
    // worker is joined, and the first failure goes on to the caller.
    std::mutex failureLock;
    std::exception_ptr failure;
    auto part = [&](size_t t) {
        try {
            // The min with count keeps the last chunk from running past the end.
            check(std::min(count, t * chunk), std::min(count, (t + 1) * chunk));
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> workers;
    workers.reserve(threads - 1);
    try {
        for (size_t t = 1; t < threads; ++t)
            workers.emplace_back(part, t);
    } catch (...) {
        // No thread to be had: the chunks without one are checked here.
    }
    // Chunk 0 runs on the caller's thread, which is why only threads-1 workers are started.
    part(0);
    // If starting a thread threw after k workers had started, chunks k+1 onward run here one after
    // another.
    for (size_t t = workers.size() + 1; t < threads; ++t)
        part(t);
    for (std::thread& w : workers)
        w.join();
    // The failure is rethrown only after every worker is joined. A joinable std::thread that is
    // destroyed ends the process.
    if (failure)
        std::rethrow_exception(failure);
}

namespace {

// Calls look(dir, i) for the indexes 0..count with the folder open as
// `dir`, in chunks as above; false when the folder cannot be opened.
bool inFolder(const QString& folder, size_t count, const std::function<void(int, size_t)>& look)
{
    if (count == 0)
        return true;
    // O_DIRECTORY makes the open fail for anything that is not a folder.
    const Fd dir(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return false;
    InChunks(count, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i)
            look(dir.get(), i);
    });
    return true;
}

}  // namespace

std::vector<char> ExistingItems(const QString& folder, const std::vector<QByteArray>& names)
{
    // inFolder's false is not checked: a folder that cannot be opened leaves every entry 0.
    std::vector<char> found(names.size(), 0);
    // No folder: nothing in it.
    inFolder(folder, names.size(),
             [&](int dir, size_t i) { found[i] = ::faccessat(dir, names[i].constData(), F_OK, 0) == 0; });
    return found;
}

std::vector<char> SavedParts(const QString& folder, const std::vector<QByteArray>& names,
                             const std::vector<QString>& messageIDs)
{
    std::vector<char> found(names.size(), 0);
    inFolder(folder, names.size(), [&](int dir, size_t i) {
        // Most parts asked for are missing: a look-up costs less than an
        // open that fails.
        if (::faccessat(dir, names[i].constData(), F_OK, 0) != 0)
            return;
        bool exists = false;
        // exists is checked again, because the item can go between the look-up and the open.
        const PartFile::Named named = PartFile::NamedAt(dir, names[i].constData(), exists);
        found[i] = exists && PartFile::StandsFor(named.judge(messageIDs[i].toUtf8()));
    });
    return found;
}

QString TotalBytesCell(double bytes, bool isNull)
{
    // For example, 1536.9 becomes "1536", padded with 23 zeros. A null or infinite value pads an
    // empty string to 27 zeros. Digit strings of equal width compare as text in numeric order.
    QString digits = isNull || !std::isfinite(bytes) ? QString() : QString::number(std::trunc(bytes), 'f', 0);
    // Cutting a small negative value such as -0.5 yields "-0".
    if (digits == QLatin1String("-0"))
        digits = QStringLiteral("0");
    if (digits.size() < 27)
        digits = QString(27 - digits.size(), QLatin1Char('0')) + digits;
    return digits;
}

// "x.par" and "x.PAR2" match, "x.vol03+04.par2" does not, and "xpar2" matches, since no dot is
// required. A name shorter than four characters is compared whole.
bool IsPar2IndexName(const QString& name)
{
    const QString tail = name.right(4);
    if (tail.compare(QLatin1String(".par"), Qt::CaseInsensitive) == 0)
        return true;
    return tail.compare(QLatin1String("par2"), Qt::CaseInsensitive) == 0
        && !name.contains(QLatin1String(".vol"), Qt::CaseInsensitive);
}

}  // namespace QueueText
