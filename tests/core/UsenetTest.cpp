/*
 * Tests cover the two checks that decide whether a buffered NNTP reply has ended. EndOfResponse
 * inspects a short tail for a final dot line, while EndOfResponseError finds a dot framed by line
 * breaks anywhere in the text it is given. The last test splits real replies at every byte and
 * shows only the final two positions read as complete.
 */
#include "core/Usenet.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

// The length comes from the array size minus its terminator, so embedded NUL bytes are kept;
// building from a plain char pointer would stop at the first NUL.
template <size_t N>
QByteArray bytes(const char (&s)[N])
{
    return QByteArray(s, N - 1);
}

struct EndCase {
    const char* name;
    QByteArray text;
    bool expected;
};

}  // namespace

TEST(Usenet, EndOfResponseCases)
{
    // Only the last dot counts. It must be the first byte or follow CR or LF, and it must be
    // followed by exactly one or two bytes, the first being CR or LF. The second byte is not
    // examined, so "\r\n.\rx" passes, while "\r\n.\r\nx" fails. A dot after another dot
    // ("\n..\r\n") is dot-stuffing, not an end.
    const EndCase cases[] = {
        {"full terminator", "\r\n.\r\n", true},
        {"final LF not yet here", "x\r\n.\r", true},
        {"dot-stuffed line that begins with a dot", "\n..\r\n", false},
        {"no line break before the dot", "abc.\r\n", false},
        {"second character after the dot not examined", "\r\n.\rx", true},
        {"letter right after the dot", "\r\n.x\r", false},
        {"nothing after the dot", "\r\n.", false},
        {"three characters after the dot", "\r\n.\r\nx", false},
        {"dot at the start needs no line break", ".\r", true},
        {"dot at the start, LF after", ".\n", true},
        {"bare LF line ends count", "a\n.\n", true},
        {"single dot", ".", false},
        {"empty", "", false},
        {"no dot at all", "ab\r\n", false},
        {"only the last dot counts", "\r\n.\r.", false},
        {"NUL before the dot is not a line break", bytes("\0.\r\n"), false},
    };
    for (const EndCase& c : cases)
        EXPECT_EQ(Usenet::EndOfResponse(c.text), c.expected) << c.name;
}

TEST(Usenet, EndOfResponseErrorCases)
{
    // Any CR/LF mix around the dot counts, and the match may sit in the middle of the text; a
    // doubled dot or a dot without a following break does not.
    const EndCase cases[] = {
        {"terminator alone", "\r\n.\r\n", true},
        {"terminator in the middle", "abc\r\n.\r\nmore data", true},
        {"LF dot LF", "abc\n.\nxyz", true},
        {"CR dot CR", "abc\r.\rxyz", true},
        {"CR dot LF", "abc\r.\nxyz", true},
        {"LF dot CR at the very end", "abc\n.\r", true},
        {"dot-stuffed line", "\r\n..\r\n", false},
        {"dot inside a line", "file.rar\r\nnext.r01\r\n", false},
        {"dot with no break after", "\r\n.", false},
        {"empty", "", false},
    };
    for (const EndCase& c : cases)
        EXPECT_EQ(Usenet::EndOfResponseError(c.text), c.expected) << c.name;
}

// A reply arrives in pieces; the connection looks at the tail of what it
// has buffered so far. Only the last two byte positions may say "done".
TEST(Usenet, ReplySplitAtEveryBytePosition)
{
    // The replies hold dot-stuffed lines, a line ending in a dot, and NUL bytes, each of which
    // must not be mistaken for the terminator before the real one arrives.
    const QByteArray replies[] = {
        QByteArray("220 0 <a@b> article\r\nSubject: x.rar\r\n\r\n=ybegin line=128 name=x.rar\r\n"
                   "..starts with a dot\r\n..\r\nends with a dot.\r\n=yend size=3\r\n.\r\n"),
        QByteArray("220 article\r\n.\r\n"),
        bytes("222 body\r\nbinary\0with\0NULs.\r\n.\r\n"),
    };
    for (const QByteArray& reply : replies) {
        const qsizetype n = reply.size();
        for (qsizetype k = 0; k <= n; ++k) {
            const QByteArray buffered = reply.left(k);
            // A buffer missing only the final LF already counts as complete. In the 16-byte second
            // reply, k = 15 ends in "\r\n.\r" and passes, while k = 14 ends in "\r\n." and does
            // not.
            const bool complete = k >= n - 1;
            // Five bytes is the length of "\r\n.\r\n", so that tail is enough for EndOfResponse;
            // the error check gets a wider window.
            EXPECT_EQ(Usenet::EndOfResponse(buffered.right(5)), complete) << "split at " << k;
            EXPECT_EQ(Usenet::EndOfResponseError(buffered.right(200)), complete) << "split at " << k;
            // Whatever the split, the two pieces joined again end the reply.
            const QByteArray joined = buffered + reply.mid(k);
            EXPECT_TRUE(Usenet::EndOfResponse(joined.right(5)));
        }
    }
}
