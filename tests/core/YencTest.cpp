/*
 * Tests compare the yEnc file decoder, through its normal entry and its block-wise entry, with a
 * plain byte-at-a-time reference state machine written here. The fixture registers a Decoder
 * window with a known ID in Code::Decoders under its lock, writes input to a temporary file,
 * decodes it into another file and reads the result back, noting any progress value stored into
 * the window. Helpers encode data as yEnc lines and build multi-part joined files with article
 * headers. The tests cover format cases, the keyword-length limit, partial output on failure,
 * progress, file errors, round trips and randomized agreement across block sizes.
 */
#include "core/Yenc.h"

#include "core/Code.h"
#include "decode/Decoder.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

namespace {

bool isBreak(char c) { return c == '\r' || c == '\n'; }

// What a decode leaves behind: its result, the output file, and the last
// progress value stored into the decoder window (if any).
struct Outcome {
    double result = 0;
    QByteArray file;
    // Whether a progress value was stored; decode() detects this by presetting DecodeFileLength to
    // -7 and checking whether it changed.
    bool published = false;
    double progress = 0;
};

// The decoder written plainly, one byte at a time, as a yardstick for the
// real one. The output is appended to the file in pieces of 49999 bytes, so
// a failed decode leaves only the pieces completed before it stopped.
Outcome referenceDecode(const QByteArray& in)
{
    // Hunting looks for "=ybegin" at a line start, Data decodes bytes, EscapePending follows "=",
    // Keyword collects a keyword line, and Escaped outputs the byte after an escape.
    enum State { Hunting, Data, EscapePending, Keyword, Escaped };
    Outcome r;
    QByteArray buffer;
    double written = 0;
    const qsizetype length = in.size();
    qsizetype consumed = 0;

    // The first line is read up to seven bytes or a line break. If those bytes spell "=ybegin" in
    // any case, decoding opens straight in Keyword state; input that ends within them returns 0
    // with nothing written, which is why "=ybegin" alone decodes to zero.
    QByteArray kept;
    char last = 0;
    for (int i = 0; i < 7; ++i) {
        if (consumed == length)
            return r;
        last = in[consumed++];
        if (isBreak(last))
            break;
        kept += last;
    }
    State state = kept.toLower() == "=ybegin" ? Keyword : Hunting;
    QByteArray head;
    QByteArray keyword;
    char prev = 0;
    // The byte that ended the first read is never decoded; it only serves as the previous byte, so
    // a break there lets the next line start be seen by the hunt.
    char cur = last;
    // A full 49999-byte buffer is flushed only when another byte arrives. A run cut short
    // therefore leaves just the completed pieces: after 50000 bytes the file holds 49999.
    auto add = [&](char b) {
        if (buffer.size() == 49999) {
            r.file += buffer;
            buffer.clear();
        }
        buffer += b;
        written += 1;
    };

    while (consumed < length) {
        prev = cur;
        cur = in[consumed];
        switch (state) {
        case Hunting:
            // A break clears head before the seven-byte check, so a line of exactly "=ybegin" is
            // dropped unchecked. The hunt needs an eighth non-break byte, which triggers the
            // comparison and is itself discarded.
            if (isBreak(cur))
                head.clear();
            if (head.isEmpty()) {
                if (isBreak(prev) && !isBreak(cur))
                    head = QByteArray(1, cur);
            } else if (head.size() == 7) {
                if (head.toLower() == "=ybegin")
                    state = Keyword;
                head.clear();
            } else {
                head += cur;
            }
            break;
        case Data:
            if (cur == '=')
                state = EscapePending;
            else if (!isBreak(cur))
                add(char(quint8(cur) - 42));
            break;
        // Only a lower-case "y" after "=" opens a keyword. Anything else, including CR or a second
        // "=", becomes the escaped byte, so "=Y" decodes as data.
        case EscapePending:
            if (cur == 'y') {
                state = Keyword;
                keyword = "=y";
            } else {
                state = Escaped;
            }
            break;
        // Keyword text is collected only once "=y" started it; after an opening line found by the
        // hunt, keyword stays empty, so that line is skipped unmeasured until its break. Counting
        // includes the break byte: "=ypart" plus 4993 letters plus CR is 5000 and passes, while
        // one more letter fails with -1.
        case Keyword:
            if (!keyword.isEmpty())
                keyword += cur;
            if (keyword.size() > 5000) {
                r.result = -1;
                return r;
            }
            // An "=yend" switches to Hunting without clearing keyword. The next opening line the
            // hunt finds is therefore appended to "=yend" from its ninth character onward and
            // counts toward the 5000 limit.
            if (keyword.size() == 5 && keyword.toLower() == "=yend") {
                state = Hunting;
            } else if (isBreak(cur)) {
                state = Data;
                keyword.clear();
            }
            break;
        case Escaped:
            break;
        }
        // Escaped is handled after the switch, so the byte that left EscapePending is output at
        // once, minus 106 (42 plus the escape offset 64). Progress then records the output count
        // after that byte.
        if (state == Escaped) {
            add(char(quint8(cur) - 106));
            state = Data;
            r.published = true;
            r.progress = written;
        }
        ++consumed;
    }
    r.file += buffer;
    r.result = written;
    return r;
}

class YencTest : public ::testing::Test {
protected:
    static constexpr qint64 kWindowId = 41;

    // The window joins Code::Decoders under DecodersLock so the decoder can find it by kWindowId
    // and store its progress there.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        window = new Decoder();
        window->ID = kWindowId;
        std::lock_guard<std::mutex> lock(Code::DecodersLock);
        Code::Decoders.push_back(window);
    }
    void TearDown() override { delete window; }

    QString path(const char* name) const { return dir.path() + "/" + name; }

    static void writeFile(const QString& p, const QByteArray& bytes)
    {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    static QByteArray readFile(const QString& p)
    {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    // Decodes `in` through the real decoder (blockSize 0: the normal entry).
    Outcome decode(const QByteArray& in, std::size_t blockSize = 0)
    {
        // Each call rewrites the input file, so one test can decode several inputs in turn.
        writeFile(path("joined"), in);
        window->DecodeFileLength = -7;
        Outcome r;
        r.result = blockSize == 0
                       ? Code::DecodeYencFile(path("joined"), path("decoded"), double(kWindowId))
                       : Code::detail::DecodeYencFileInBlocks(path("joined"), path("decoded"), double(kWindowId), blockSize);
        r.file = readFile(path("decoded"));
        r.published = window->DecodeFileLength != -7;
        r.progress = window->DecodeFileLength;
        return r;
    }

    // Result, output bytes and whether progress was published must all match the reference; the
    // progress value itself is compared only when it was published.
    void expectSame(const QByteArray& in, std::size_t blockSize, const std::string& what)
    {
        const Outcome want = referenceDecode(in);
        const Outcome got = decode(in, blockSize);
        ASSERT_EQ(got.result, want.result) << what << " block " << blockSize;
        ASSERT_EQ(got.file.size(), want.file.size()) << what << " block " << blockSize;
        ASSERT_TRUE(got.file == want.file) << what << " block " << blockSize;
        ASSERT_EQ(got.published, want.published) << what << " block " << blockSize;
        if (want.published) {
            ASSERT_EQ(got.progress, want.progress) << what << " block " << blockSize;
        }
    }

    QTemporaryDir dir;
    Decoder* window = nullptr;
};

// Encodes `data` as one yEnc part body: escapes NUL, LF, CR and "=", and
// TAB, space and "." where they would start or end a line.
QByteArray encodeLines(const QByteArray& data, int lineLength = 128)
{
    // Each byte is shifted by 42; NUL, LF, CR and "=" are always escaped by emitting "=" and
    // adding 64. TAB and space are escaped only at the first or last column, and "." only at the
    // first. A CRLF follows once the column reaches lineLength.
    QByteArray out;
    int column = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char e = char(quint8(data[i]) + 42);
        const bool edge = column == 0 || column >= lineLength - 1;
        if (e == 0 || e == '\n' || e == '\r' || e == '=' || (edge && (e == '\t' || e == ' ' || (column == 0 && e == '.')))) {
            out += '=';
            out += char(e + 64);
            column += 2;
        } else {
            out += e;
            ++column;
        }
        if (column >= lineLength) {
            out += "\r\n";
            column = 0;
        }
    }
    if (column > 0)
        out += "\r\n";
    return out;
}

QByteArray randomBytes(std::mt19937& rng, int n)
{
    QByteArray b(n, '\0');
    for (char& c : b)
        c = char(rng() & 0xff);
    return b;
}

// A joined file: each part with article headers, "=ybegin", "=ypart", data
// lines and "=yend".
QByteArray joinedFile(const QList<QByteArray>& parts)
{
    QByteArray out;
    qint64 offset = 0;
    qint64 total = 0;
    for (const QByteArray& p : parts)
        total += p.size();
    for (int i = 0; i < parts.size(); ++i) {
        out += "Path: news.example!not-for-mail\r\nSubject: test (" + QByteArray::number(i + 1) + "/" +
               QByteArray::number(parts.size()) + ")\r\nMessage-ID: <p" + QByteArray::number(i) + "@x>\r\n\r\n";
        // The "=ypart" begin and end offsets are 1-based and run through the total size. The crc
        // fields are fixed text, since the tests only compare decoded bytes.
        out += "=ybegin part=" + QByteArray::number(i + 1) + " line=128 size=" + QByteArray::number(total) +
               " name=file.bin\r\n";
        out += "=ypart begin=" + QByteArray::number(offset + 1) + " end=" + QByteArray::number(offset + parts[i].size()) +
               "\r\n";
        out += encodeLines(parts[i]);
        out += "=yend size=" + QByteArray::number(parts[i].size()) + " part=" + QByteArray::number(i + 1) +
               " pcrc32=0badcafe\r\n";
        offset += parts[i].size();
    }
    return out;
}

}  // namespace

TEST_F(YencTest, DecodesTheCasesOfTheFormat)
{
    struct Case {
        const char* what;
        QByteArray in;
        QByteArray out;
    };
    const QByteArray begin = "=ybegin line=128 size=3 name=a.bin\r\n";
    // Outputs follow from subtracting 42: byte 41 wraps to 255, and in the missing-=yend case the
    // stray "xyz" decodes to "NOP". Each case is also checked against the reference with block
    // sizes 1 and 3.
    const Case cases[] = {
        {"plain part", begin + "*+,\r\n=yend size=3 crc32=00000000\r\n", QByteArray("\x00\x01\x02", 3)},
        {"upper-case keywords", "=YBEGIN line=128 size=1\r\n+\r\n=yEND size=1\r\nx\r\n=YBEGIN part=2\r\n,\r\n",
         "\x01\x02"},
        {"mixed-case keywords after headers",
         "From: a\r\n\r\n=yBeGiN line=128\r\n+\r\n=yEnD size=1\r\nmore text\r\n", "\x01"},
        {"byte 41 wraps to 255", begin + ")\r\n", "\xff"},
        {"escaped 64 gives 214", begin + "=@\r\n", "\xd6"},
        {"escaped } gives 19", begin + "=}\r\n", "\x13"},
        {"line breaks inside data are dropped", begin + "+\r+\n+\r\n+\r\n", "\x01\x01\x01\x01"},
        {"tab, space and dot at line start are data", begin + "\t\r\n \r\n.\r\n",
         QByteArray(1, char(9 - 42 + 256)) + char(32 - 42 + 256) + char(46 - 42)},
        {"= at line end escapes the CR", begin + "+=\r\n", "\x01\xa3"},
        {"== escapes the second =", begin + "==\r\n", "\xd3"},
        {"=Y is an escape, not a keyword", begin + "=Y\r\n", "\xef"},
        {"part line in data is skipped", begin + "=ypart begin=1 end=3\r\n+\r\n", "\x01"},
        {"=y mid-line skips the rest of the line", begin + "++=yxyz+++\r\n,\r\n", "\x01\x01\x02"},
        {"text after =yend is skipped", begin + "+\r\n=yend\r\nstuff\r\n+++\r\n", "\x01"},
        {"two parts with headers",
         "Subject: a\r\n\r\n" + begin + "+\r\n=yend\r\nSubject: b\r\n\r\n" + begin + "=ypart begin=2\r\n,\r\n=yend\r\n",
         "\x01\x02"},
        {"missing =yend: next part still joins", begin + "+\r\n" + begin + "=ypart begin=2\r\n,\r\n", "\x01\x02"},
        {"missing =yend: text between parts is data", begin + "+\r\nxyz\r\n" + begin + ",\r\n",
         QByteArray("\x01NOP\x02")},
        {"=ybegin right after =yend line is not at a line start", begin + "+\r\n=yend size=1=ybegin x\r\n,\r\n",
         "\x01"},
        {"bare =ybegin line is not found while hunting", "hdr\r\n=ybegin\r\n+\r\n", ""},
        {"bare =ybegin line opens the file", "=ybegin\r\n+\r\n", "\x01"},
        {"=ybegin with eighth character is found while hunting", "hdr\r\n=ybeginX\r\n+\r\n", "\x01"},
        {"the opening line needs only its first seven bytes", "=ybeginning\r\n+\r\n", "\x01"},
        {"a long first line is skipped whole", "Subject\r\n=ybegin x\r\n+\r\n", "\x01"},
        {"no =ybegin at all", "Subject: nothing\r\n\r\nhello\r\n", ""},
        {"LF-only lines", "x\n=ybegin line=1\n+\n=yend\n", "\x01"},
    };
    for (const Case& c : cases) {
        const Outcome got = decode(c.in);
        EXPECT_EQ(got.result, double(c.out.size())) << c.what;
        EXPECT_EQ(got.file.toHex().toStdString(), c.out.toHex().toStdString()) << c.what;
        expectSame(c.in, 1, c.what);
        expectSame(c.in, 3, c.what);
    }
}

TEST_F(YencTest, ShortInputsGiveZeroAndAnEmptyFile)
{
    // The output file is preset with old contents each time, so an empty result shows the decode
    // replaced it.
    for (const QByteArray& in : {QByteArray(), QByteArray("abc"), QByteArray("=ybegi"), QByteArray("=ybegin"),
                                QByteArray("+\r"), QByteArray("\n")}) {
        writeFile(path("decoded"), "old contents");
        const Outcome got = decode(in);
        EXPECT_EQ(got.result, 0) << in.toStdString();
        EXPECT_TRUE(got.file.isEmpty()) << in.toStdString();
        EXPECT_FALSE(got.published);
    }
}

TEST_F(YencTest, KeywordLinesOverFiveThousandCharactersFail)
{
    const QByteArray begin = "=ybegin line=128\r\n";
    struct Case {
        const char* what;
        QByteArray in;
        double result;
    };
    // In the "after =yend" cases the hunt consumes "=ybegin " (eight bytes), so collection starts
    // at the ninth. "=yend" (5) plus 4994 letters plus CR makes 5000 and passes; 4995 letters
    // makes 5001 and fails.
    const Case cases[] = {
        {"part line of 5000 collected characters", begin + "=ypart" + QByteArray(4993, 'a') + "\r\n+\r\n", 1},
        {"part line of 5001 collected characters", begin + "=ypart" + QByteArray(4994, 'a') + "\r\n+\r\n", -1},
        {"long opening line is not limited", "=ybegin" + QByteArray(20000, 'n') + "\r\n+\r\n", 1},
        {"long line found by the first hunt is not limited",
         "Subject: x\r\n\r\n=ybegin " + QByteArray(20000, 'n') + "\r\n+\r\n", 1},
        {"=ybegin after =yend is collected from its ninth character: 5000",
         begin + "+\r\n=yend\r\n=ybegin " + QByteArray(4994, 'n') + "\r\n,\r\n", 2},
        {"=ybegin after =yend is collected from its ninth character: 5001",
         begin + "+\r\n=yend\r\n=ybegin " + QByteArray(4995, 'n') + "\r\n,\r\n", -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.in).result, c.result) << c.what;
        for (std::size_t block : {1, 7, 4096})
            expectSame(c.in, block, c.what);
    }
}

TEST_F(YencTest, AFailedDecodeKeepsOnlyTheWholePiecesWritten)
{
    std::mt19937 rng(5);
    for (int size : {49999, 50000, 99998, 130000}) {
        const QByteArray data = randomBytes(rng, size);
        // The trailing "=ypart" line of 6000 bytes has no break and exceeds the limit, so decoding
        // fails with -1 after all the data. For 130000 bytes, (130000 - 1) / 49999 = 2 whole
        // pieces, 99998 bytes, remain in the file.
        const QByteArray in = "=ybegin line=128\r\n" + encodeLines(data) + "=ypart" + QByteArray(6000, 'x');
        const Outcome got = decode(in);
        EXPECT_EQ(got.result, -1);
        EXPECT_EQ(got.file, data.left((size - 1) / 49999 * 49999)) << size;
        expectSame(in, 1000, "failed decode");
    }
}

TEST_F(YencTest, ProgressIsTheCountAfterTheLastEscapedByte)
{
    // Escapes at the second and third data bytes; two plain bytes follow.
    Outcome got = decode("=ybegin\r\n+=@=@++\r\n");
    // Output counts for "+=@=@++" go 1, 2, 3, 4, 5; the last escape brings the count to 3, so
    // progress is 3.
    EXPECT_EQ(got.result, 5);
    EXPECT_TRUE(got.published);
    EXPECT_EQ(got.progress, 3);

    got = decode("=ybegin\r\n++++\r\n=yend\r\n");
    EXPECT_EQ(got.result, 4);
    EXPECT_FALSE(got.published) << "no escaped byte, no progress";

    // With no window registered under the requested ID, nothing receives progress, but the decode
    // still completes.
    window->ID = kWindowId + 1;
    got = decode("=ybegin\r\n+=@\r\n");
    EXPECT_EQ(got.result, 2) << "no window of that ID: decodes all the same";
    EXPECT_FALSE(got.published);
}

TEST_F(YencTest, FileFailuresGiveMinusOne)
{
    // A missing input, an output in a missing folder, and a folder given as input each return -1.
    EXPECT_EQ(Code::DecodeYencFile(path("absent"), path("decoded"), 1), -1);
    writeFile(path("joined"), "=ybegin\r\n+\r\n");
    EXPECT_EQ(Code::DecodeYencFile(path("joined"), path("no/such/folder/decoded"), 1), -1);
    EXPECT_EQ(Code::DecodeYencFile(dir.path(), path("decoded"), 1), -1) << "a folder is not an input file";
}

TEST_F(YencTest, RoundTripOfManyPartsAcrossBlockSizes)
{
    std::mt19937 rng(11);
    QList<QByteArray> parts;
    QByteArray all;
    for (int i = 0; i < 5; ++i) {
        parts << randomBytes(rng, 3000 + int(rng() % 5000));
        all += parts.last();
    }
    const QByteArray in = joinedFile(parts);
    // Block sizes run from single bytes up to 4096, with 0 selecting the normal entry, so escapes,
    // keywords and line breaks fall across block edges at many offsets.
    for (std::size_t block : {0, 1, 2, 15, 16, 17, 33, 4096}) {
        const Outcome got = decode(in, block);
        EXPECT_EQ(got.result, all.size()) << block;
        EXPECT_TRUE(got.file == all) << block;
    }
}

TEST_F(YencTest, LargeFileDecodesInOneStream)
{
    std::mt19937 rng(3);
    QList<QByteArray> parts;
    QByteArray all;
    for (int i = 0; i < 6; ++i) {
        // Six parts of 400000 bytes give 2,400,000 output bytes, many times the 49999-byte flush
        // size.
        parts << randomBytes(rng, 400000);
        all += parts.last();
    }
    const QByteArray in = joinedFile(parts);
    const Outcome got = decode(in);
    EXPECT_EQ(got.result, all.size());
    EXPECT_TRUE(got.file == all);
    expectSame(in, 0, "large file");
}

// Inputs built from the bytes and fragments that steer the state machine,
// in random order, so every state meets every kind of byte and block edge.
QByteArray hostileInput(std::mt19937& rng)
{
    static const QByteArray pieces[] = {
        "=",        "\r",          "\n",         "\r\n",           "=y",         "y",           "=ybegin ",
        "=ybegin",  "=YBEGIN x",   "=yend",      "=yEnD size=1",   "=ypart ",    "\r\n=ybegin ", "\r\n=yend\r\n",
        "=\r\n",    "==",          "=Y",         "\r\n\r\n",       "ybegin",     ".",           "\t",
    };
    QByteArray out;
    const int kind = int(rng() % 4);
    // Kind 0 uses random runs of at most three bytes, and kind 3 allows up to 4000 tokens. About 1
    // token in 800 is a keyword line within a few bytes of the 5000-byte limit.
    const int tokens = int(rng() % (kind == 3 ? 4000 : 300));
    if (rng() % 2)
        out += "=ybegin line=128\r\n";
    for (int i = 0; i < tokens; ++i) {
        const unsigned pick = rng() % 100;
        if (pick < 40) {
            out += pieces[rng() % std::size(pieces)];
        } else if (pick < 90) {
            out += randomBytes(rng, int(rng() % (kind == 0 ? 4 : 40)));
        } else if (pick < 99) {
            // A run of up to 199 copies of one capital letter yields long uninterrupted data
            // lines.
            out += QByteArray(int(rng() % 200), char('A' + rng() % 26));
        } else if (rng() % 8 == 0) {
            // A keyword line near the length limit.
            out += "=ypart" + QByteArray(4990 + int(rng() % 20), 'k');
        }
    }
    return out;
}

TEST_F(YencTest, FastPathMatchesThePlainDecoderOnHostileInputs)
{
    // Each seed is decoded with one randomly chosen block size and again through the normal entry.
    const std::size_t blocks[] = {1, 2, 3, 5, 8, 15, 16, 17, 31, 64, 1000, 0};
    for (unsigned seed = 1; seed <= 400; ++seed) {
        std::mt19937 rng(seed);
        const QByteArray in = hostileInput(rng);
        const std::size_t block = blocks[rng() % std::size(blocks)];
        expectSame(in, block, "seed " + std::to_string(seed));
        expectSame(in, 0, "seed " + std::to_string(seed));
    }
}

TEST_F(YencTest, FastPathMatchesThePlainDecoderOnRandomBytes)
{
    for (unsigned seed = 1; seed <= 100; ++seed) {
        std::mt19937 rng(seed);
        QByteArray in = randomBytes(rng, int(rng() % 20000));
        // Random bytes rarely form a line start; give some a yEnc opening.
        if (seed % 2)
            in.prepend("=ybegin\n");
        // Odd seeds start with "=ybegin\n", so decoding opens at once instead of only hunting.
        expectSame(in, 0, "seed " + std::to_string(seed));
        expectSame(in, 1 + rng() % 40, "seed " + std::to_string(seed));
    }
}

TEST_F(YencTest, TruncatedInputsDecodeLikeThePlainDecoder)
{
    std::mt19937 rng(2);
    const QByteArray in = joinedFile({randomBytes(rng, 300), randomBytes(rng, 200)});
    // Every prefix of a two-part file is decoded, alternating block size 7 with the normal entry,
    // so the input ends at each point of the format.
    for (qsizetype cut = 0; cut <= in.size(); ++cut)
        expectSame(in.left(cut), cut % 2 ? 7 : 0, "cut at " + std::to_string(cut));
}
