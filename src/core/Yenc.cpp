#include "core/Yenc.h"

#include "core/Code.h"
#include "core/Fd.h"
#include "decode/Decoder.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Code {

namespace {

// Reading in large blocks and writing in large blocks keeps the system calls
// out of the cost per byte; both buffers are fixed, whatever the file size.
constexpr std::size_t kInputBlock = 256 * 1024;
constexpr std::size_t kOutputFlush = 1024 * 1024;
// Slack behind the output buffer for the 16-byte stores of the data loop.
constexpr std::size_t kOutputSlack = 64;
// The decoded file grows in pieces of this size; a decode that fails leaves
// exactly the whole pieces it had completed.
constexpr std::uint64_t kPiece = 49999;
constexpr std::int64_t kMaxKeyword = 5000;

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

inline bool isBreak(std::uint8_t c) { return c == CR || c == LF; }
inline std::uint8_t lower(std::uint8_t c) { return (c >= 'A' && c <= 'Z') ? std::uint8_t(c + 32) : c; }

bool equalsLower(const std::uint8_t* text, const char* word, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (lower(text[i]) != static_cast<std::uint8_t>(word[i]))
            return false;
    return true;
}

// The first CR or LF in [p, end), or end.
const std::uint8_t* findBreak(const std::uint8_t* p, const std::uint8_t* end)
{
#if defined(__SSE2__)
    const __m128i vCR = _mm_set1_epi8(char(CR));
    const __m128i vLF = _mm_set1_epi8(char(LF));
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const unsigned m = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, vCR), _mm_cmpeq_epi8(v, vLF))));
        if (m != 0)
            return p + __builtin_ctz(m);
        p += 16;
    }
#endif
    while (p < end && !isBreak(*p))
        ++p;
    return p;
}

// The bulk of a data line: runs of ordinary bytes are decoded a whole vector
// at a time; the vector is stored in full and the bytes past the first
// special one are overwritten by what follows. Stops with fewer than one
// vector left in the block, or where the state machine takes over.
enum class DataStop { Tail, EscapeAtEnd, Keyword };
struct DataRun {
    const std::uint8_t* p;
    std::uint8_t* o;
    std::uint8_t* lastEscape;
    DataStop stop;
};

// Handles the special byte at p ("=", CR or LF); false when the state
// machine must take over.
inline bool special(const std::uint8_t*& p, const std::uint8_t* end, std::uint8_t*& o, std::uint8_t*& lastEscape,
                    DataStop& stop)
{
    if (*p != '=') {  // a line break: dropped, CR LF at once
        p += (p[0] == CR && end - p >= 2 && p[1] == LF) ? 2 : 1;
        return true;
    }
    if (end - p < 2) {  // the escaped byte is in the next block
        ++p;
        stop = DataStop::EscapeAtEnd;
        return false;
    }
    const std::uint8_t c = p[1];
    p += 2;
    if (c == 'y') {
        stop = DataStop::Keyword;
        return false;
    }
    *o++ = std::uint8_t(c - 106);
    lastEscape = o;
    return true;
}

DataRun decodeDataRun(const std::uint8_t* p, const std::uint8_t* end, std::uint8_t* o, std::uint8_t* lastEscape)
{
    DataStop stop = DataStop::Tail;
#if defined(__SSE2__)
    const __m128i vEq = _mm_set1_epi8('=');
    const __m128i vCR = _mm_set1_epi8(char(CR));
    const __m128i vLF = _mm_set1_epi8(char(LF));
    const __m128i v42 = _mm_set1_epi8(42);
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_sub_epi8(v, v42));
        const __m128i sp =
            _mm_or_si128(_mm_cmpeq_epi8(v, vEq), _mm_or_si128(_mm_cmpeq_epi8(v, vCR), _mm_cmpeq_epi8(v, vLF)));
        const unsigned m = unsigned(_mm_movemask_epi8(sp));
        if (m == 0) {
            p += 16;
            o += 16;
            continue;
        }
        const unsigned k = unsigned(__builtin_ctz(m));
        p += k;
        o += k;
        if (!special(p, end, o, lastEscape, stop))
            break;
    }
#else
    (void)end;
#endif
    return {p, o, lastEscape, stop};
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += w;
        n -= std::size_t(w);
    }
    return true;
}

// Reads the input in blocks, never past the length it had when it was
// opened. A file that turns out shorter than that is a read failure.
class Input {
public:
    Input(int fd, std::uint64_t length, std::size_t blockSize)
        : fd_(fd), remaining_(length), cap_(blockSize), buf_(new std::uint8_t[blockSize])
    {
    }
    // Takes the next block; false on a read failure. Call only while bytes remain.
    bool fill()
    {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(cap_, remaining_));
        std::size_t got = 0;
        while (got < want) {
            const ssize_t r = ::read(fd_, buf_.get() + got, want - got);
            if (r < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            if (r == 0)
                break;
            got += std::size_t(r);
        }
        if (got == 0)
            return false;
        remaining_ -= got;
        begin_ = buf_.get();
        end_ = begin_ + got;
        return true;
    }
    bool exhausted() const { return remaining_ == 0 && begin_ == end_; }

    const std::uint8_t* begin_ = nullptr;
    const std::uint8_t* end_ = nullptr;

private:
    int fd_;
    std::uint64_t remaining_;
    std::size_t cap_;
    std::unique_ptr<std::uint8_t[]> buf_;
};

enum class State { Hunting, Keyword, Data, Escape };

// The decoding state machine over a stream of blocks. Runs of ordinary data
// bytes are decoded sixteen at a time; the special bytes ("=", CR, LF) and
// the other states go byte by byte, with runs up to the next line break
// skipped in one scan where only the line break matters.
class YencMachine {
public:
    explicit YencMachine(std::size_t blockSize) : out_(new std::uint8_t[kOutputFlush + blockSize + kOutputSlack]) {}

    State state = State::Hunting;
    // Hunting: the first bytes of the current line, and whether the byte
    // before the current one was a line break.
    std::uint8_t head[7] = {};
    int headLength = 0;
    bool previousBreak = false;
    // Keyword: the number of characters collected (0: the line is skipped
    // without being collected) and the first five of them.
    std::int64_t keywordLength = 0;
    std::uint8_t keyword[5] = {};

    // Runs the block through the machine; false when a keyword line overruns.
    bool run(const std::uint8_t* p, const std::uint8_t* end);

    // Appends the buffered bytes to the file once the buffer is full enough.
    bool flushIfFull(int fd) { return held_ < kOutputFlush || flush(fd); }
    bool flush(int fd)
    {
        if (!writeAll(fd, out_.get(), held_))
            return false;
        flushed_ += held_;
        held_ = 0;
        return true;
    }
    // Leaves the file with the whole pieces that the bytes produced so far fill.
    void keepWholePieces(int fd)
    {
        const std::uint64_t total = written();
        const std::uint64_t keep = total == 0 ? 0 : (total - 1) / kPiece * kPiece;
        if (keep >= flushed_) {
            writeAll(fd, out_.get(), std::size_t(keep - flushed_));
        } else if (::ftruncate(fd, off_t(keep)) != 0) {
            // Nothing more can be done for a file that has failed already.
        }
    }

    std::uint64_t written() const { return flushed_ + held_; }
    // The count right after the last escaped byte of the block just run, if any.
    bool takeProgress(std::uint64_t& value)
    {
        if (!escapedInBlock_)
            return false;
        escapedInBlock_ = false;
        value = lastEscapeCount_;
        return true;
    }

private:
    std::unique_ptr<std::uint8_t[]> out_;
    std::size_t held_ = 0;
    std::uint64_t flushed_ = 0;
    bool escapedInBlock_ = false;
    std::uint64_t lastEscapeCount_ = 0;
};

bool YencMachine::run(const std::uint8_t* p, const std::uint8_t* const end)
{
    std::uint8_t* o = out_.get() + held_;
    std::uint8_t* lastEscape = nullptr;
    bool ok = true;

    while (p < end && ok) {
        switch (state) {
        case State::Data: {
            const DataRun r = decodeDataRun(p, end, o, lastEscape);
            p = r.p;
            o = r.o;
            lastEscape = r.lastEscape;
            if (r.stop == DataStop::EscapeAtEnd) {
                state = State::Escape;
                break;
            }
            if (r.stop == DataStop::Keyword) {
                state = State::Keyword;
                keywordLength = 2;
                keyword[0] = '=';
                keyword[1] = 'y';
                break;
            }
            while (p < end) {
                const std::uint8_t c = *p++;
                if (c == '=') {
                    state = State::Escape;
                    break;
                }
                if (!isBreak(c))
                    *o++ = std::uint8_t(c - 42);
            }
            break;
        }

        case State::Escape: {
            const std::uint8_t c = *p++;
            if (c == 'y') {
                state = State::Keyword;
                keywordLength = 2;
                keyword[0] = '=';
                keyword[1] = 'y';
            } else {
                *o++ = std::uint8_t(c - 106);
                lastEscape = o;
                state = State::Data;
            }
            break;
        }

        case State::Keyword: {
            if (keywordLength == 0) {
                // A line that is not collected: only its line break matters.
                const std::uint8_t* b = findBreak(p, end);
                if (b == end) {
                    p = end;
                } else {
                    p = b + 1;
                    state = State::Data;
                }
                break;
            }
            // The first five characters tell "=yend"; after them only the
            // length and the line break count.
            while (p < end && keywordLength < 5) {
                const std::uint8_t c = *p++;
                keyword[keywordLength++] = c;
                if (keywordLength == 5 && equalsLower(keyword, "=yend", 5)) {
                    state = State::Hunting;
                    headLength = 0;
                    previousBreak = false;
                    break;
                }
                if (isBreak(c)) {
                    state = State::Data;
                    keywordLength = 0;
                    break;
                }
            }
            if (state != State::Keyword || p == end || keywordLength < 5)
                break;
            const std::size_t allowance = std::size_t(kMaxKeyword - keywordLength);
            const std::size_t scan = std::min<std::size_t>(allowance, std::size_t(end - p));
            const std::uint8_t* b = findBreak(p, p + scan);
            if (b < p + scan) {
                p = b + 1;
                state = State::Data;
                keywordLength = 0;
                break;
            }
            keywordLength += std::int64_t(scan);
            p += scan;
            if (p < end)  // one more character would pass the limit
                ok = false;
            break;
        }

        case State::Hunting: {
            while (p < end) {
                if (headLength == 0 && !previousBreak) {
                    // Inside a line: nothing counts before its line break.
                    const std::uint8_t* b = findBreak(p, end);
                    if (b == end) {
                        p = end;
                        break;
                    }
                    p = b + 1;
                    previousBreak = true;
                    continue;
                }
                const std::uint8_t c = *p++;
                const bool lineBreak = isBreak(c);
                if (lineBreak) {
                    headLength = 0;
                } else if (headLength == 0) {
                    head[headLength++] = c;
                } else if (headLength == 7) {
                    // The eighth character of the line decides.
                    headLength = 0;
                    if (equalsLower(head, "=ybegin", 7)) {
                        state = State::Keyword;
                        break;
                    }
                } else {
                    head[headLength++] = c;
                }
                previousBreak = lineBreak;
            }
            break;
        }
        }
    }

    if (lastEscape) {
        escapedInBlock_ = true;
        lastEscapeCount_ = flushed_ + std::uint64_t(lastEscape - out_.get());
    }
    held_ = std::size_t(o - out_.get());
    return ok;
}

// Progress goes to the first listed window whose ID equals the decoder ID.
// The list lock keeps the window alive while its count is stored.
void publishProgress(double decoderId, std::uint64_t value)
{
    std::lock_guard<std::mutex> lock(DecodersLock);
    for (Decoder* d : Decoders) {
        if (static_cast<double>(d->ID) == decoderId) {
            d->DecodeFileLength.store(static_cast<double>(value), std::memory_order_relaxed);
            return;
        }
    }
}

double decode(const QString& inputPath, const QString& outputPath, double decoderId, std::size_t blockSize)
{
    blockSize = std::max<std::size_t>(blockSize, 1);

    Fd in(::open(QFile::encodeName(inputPath).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        return -1;
    struct stat st;
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    const std::uint64_t length = std::uint64_t(st.st_size);
    ::posix_fadvise(in.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    Fd out(::open(QFile::encodeName(outputPath).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (out.get() < 0)
        return -1;

    Input input(in.get(), length, blockSize);
    YencMachine machine(blockSize);

    // The opening line: up to seven bytes; a line break ends it.
    std::uint8_t kept[7];
    int keptCount = 0;
    std::uint64_t consumed = 0;
    std::uint8_t last = 0;
    for (int i = 0; i < 7; ++i) {
        if (consumed == length)
            return out.close() == 0 ? 0 : -1;
        if (input.begin_ == input.end_ && !input.fill())
            return -1;
        last = *input.begin_++;
        ++consumed;
        if (isBreak(last))
            break;
        kept[keptCount++] = last;
    }
    if (keptCount == 7 && equalsLower(kept, "=ybegin", 7)) {
        // Skipped to its line break without being collected.
        machine.state = State::Keyword;
        machine.keywordLength = 0;
    } else {
        machine.state = State::Hunting;
        machine.headLength = 0;
        machine.previousBreak = isBreak(last);
    }

    auto fail = [&] {
        std::uint64_t value;
        if (machine.takeProgress(value))
            publishProgress(decoderId, value);
        machine.keepWholePieces(out.get());
        return -1.0;
    };

    while (!input.exhausted()) {
        // The quit: the decoded file is left unfinished and the caller
        // keeps the part files.
        if (DecodersStopping.load(std::memory_order_relaxed))
            return -1;
        if (input.begin_ == input.end_ && !input.fill())
            return fail();
        if (!machine.flushIfFull(out.get()))
            return -1;
        const bool ok = machine.run(input.begin_, input.end_);
        input.begin_ = input.end_;
        if (!ok)
            return fail();
        // Progress is stored once per block, with the count as it stood
        // right after the block's last escaped byte: the value that storing
        // after every escaped byte would have left, without the list walk
        // per byte.
        std::uint64_t value;
        if (machine.takeProgress(value))
            publishProgress(decoderId, value);
    }

    if (!machine.flush(out.get()) || out.close() != 0)
        return -1;
    return static_cast<double>(machine.written());
}

}  // namespace

double DecodeYencFile(const QString& input, const QString& output, double decoderId)
{
    return detail::DecodeYencFileInBlocks(input, output, decoderId, kInputBlock);
}

namespace detail {
double DecodeYencFileInBlocks(const QString& input, const QString& output, double decoderId, std::size_t blockSize)
{
    // The caller learns of every failure from the result alone.
    try {
        return decode(input, output, decoderId, blockSize);
    } catch (...) {
        return -1;
    }
}
}  // namespace detail

}  // namespace Code
