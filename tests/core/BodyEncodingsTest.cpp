/*
 * Checks three functions on the bytes of a part file. DetermineEncoding names the body's encoding
 * as "yEnc", "UU", "Base64" or the empty string. StripUU and StripBase64 cut away the article
 * headers and the trailer around the encoded data. Each test runs a table of cases built with
 * article(), so byte positions can be worked out from the sizes of kHeaders and kMime. The last
 * test feeds random and truncated inputs and only checks that every result is a known name or a
 * piece of the input.
 */
#include "core/BodyEncodings.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Ends in CR LF, so the CR LF that article() adds makes the blank line, and LF CR LF marks where
// the headers end.
const QByteArray kHeaders = "Path: news.example!not-for-mail\r\nSubject: file (1/1)\r\nMessage-ID: <a@b>\r\n";

// An article as a part file holds it: headers, the blank line, the body.
QByteArray article(const QByteArray& body, const QByteArray& headers = kHeaders)
{
    // The headers' own final CR LF plus this one gives "\r\n\r\n". The functions find the header
    // end by its "\n\r\n" tail.
    return headers + "\r\n" + body;
}

// Filler without line breaks, so it forms no line start.
QByteArray filler(qsizetype n) { return QByteArray(n, 'x'); }

// MIME preamble up to and including the blank line after a base64 attachment's part header. Cases
// append the encoded data and, optionally, the closing boundary.
const QByteArray kMime =
    "This is a multi-part message in MIME format.\r\n\r\n"
    "--=_NextPart_000_0001\r\n"
    "Content-Type: application/octet-stream; name=\"a.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"a.bin\"\r\n\r\n";

}  // namespace

TEST(BodyEncodings, DetermineEncodingTellsTheBodyEncoding)
{
    // Headers whose blank line tail (LF CR LF) starts at position 5000, and one later.
    const QByteArray headersTo5000 = "X: " + filler(4995) + "\r\n";
    // Counting from one, the LF ending the first header sits at 3 + 4995 + 2 = 5000. The extra
    // filler byte here moves the whole tail one position later.
    const QByteArray headersTo5001 = "X: " + filler(4996) + "\r\n";
    // A failure message shows the case's what. An empty encoding means no encoding is recognised.
    struct Case {
        const char* what;
        QByteArray text;
        const char* encoding;
    };
    // The cases pin down several rules. yEnc and UU markers count only within the first 5000 body
    // bytes. The Base64 phrase is found anywhere in the body but never in the article headers.
    // yEnc wins over UU, and UU wins over Base64. Lines ending in LF alone have no header end, so
    // nothing is recognised.
    const Case cases[] = {
        {"yEnc", article("=ybegin line=128 size=3 name=a\r\n*+,\r\n=yend\r\n"), "yEnc"},
        {"yEnc in upper case", article("=YBEGIN line=128\r\n"), "yEnc"},
        {"=ybegin ending at the 5000th body byte", article(filler(4993) + "=ybegin"), "yEnc"},
        {"=ybegin passing the 5000th body byte", article(filler(4994) + "=ybegin"), ""},
        {"=ybegin only in the headers", "Subject: =ybegin\r\n\r\nhello\r\n", ""},
        {"UU on the first body line", article("begin 644 a.bin\r\nM86)C\r\nend\r\n"), "UU"},
        {"UU in upper case", article("BEGIN 755 a.bin\r\n"), "UU"},
        {"UU further down", article("Some text\r\n\r\nbegin 644 a.bin\r\n"), "UU"},
        {"UU line start 5000 bytes into the body", article(filler(5000) + "\r\nbegin 644 a\r\n"), "UU"},
        {"UU line start 5001 bytes into the body", article(filler(5001) + "\r\nbegin 644 a\r\n"), ""},
        {"mode 000 reads as 0", article("begin 000 a.bin\r\n"), ""},
        {"mode that is no number", article("begin abc a.bin\r\n"), ""},
        {"the word beginning", article("beginning 644\r\n"), ""},
        {"begin not at a line start", article("x begin 644 a\r\n"), ""},
        {"yEnc is tested before UU", article("begin 644 a\r\n=ybegin line=128\r\n"), "yEnc"},
        {"UU is tested before Base64", article(kMime + "begin 644 a\r\n"), "UU"},
        {"Base64", article(kMime + "QUJD\r\n"), "Base64"},
        {"Base64 header in any case", article("CONTENT-transfer-encoding: BASE64\r\n"), "Base64"},
        {"Base64 far into the body", article(filler(20000) + "Content-Transfer-Encoding: base64"), "Base64"},
        {"Base64 header only among the article headers",
         article("QUJD\r\n", kHeaders + "Content-Transfer-Encoding: base64\r\n"), ""},
        {"headers ending at position 5000", article("=ybegin x\r\n", headersTo5000), "yEnc"},
        {"headers ending after position 5000", article("=ybegin x\r\n", headersTo5001), ""},
        {"lines ending in LF alone", "Subject: a\n\n=ybegin line=128\n", ""},
        {"plain text", article("hello\r\n"), ""},
        {"empty", "", ""},
        {"blank line tail alone", "\n\r\n", ""},
    };
    // The expected name is made a QString from Latin-1, so the empty string compares equal to the
    // empty result.
    for (const Case& c : cases)
        EXPECT_EQ(Code::DetermineEncoding(c.text), QString::fromLatin1(c.encoding)) << c.what;
}

TEST(BodyEncodings, StripUUCutsHeadersAndTheLastThreeBytes)
{
    struct Case {
        const char* what;
        QByteArray text;
        QByteArray stripped;
    };
    // Ends with the "end" line. article() adds the ".\r\n" terminator, which is exactly the three
    // bytes StripUU drops.
    const QByteArray uu = "begin 644 a.bin\r\nM86)C\r\n`\r\nend\r\n";
    // Without a header end, or when the header end lies past position 5000, the text comes back
    // whole. With three or fewer bytes after the blank line the result is empty.
    const Case cases[] = {
        {"article", article(uu + ".\r\n"), uu},
        {"UU file without headers", uu + ".\r\n", uu + ".\r\n"},
        {"UU file without headers, upper case", "BEGIN 644 a\r\n\r\nxyz", "BEGIN 644 a\r\n\r\nxyz"},
        {"exactly three bytes after the blank line", article("abc"), ""},
        {"fewer than three bytes after the blank line", article("ab"), ""},
        {"no header end", "Subject: a\n\nbegin 644 a\n", "Subject: a\n\nbegin 644 a\n"},
        {"headers ending after position 5000", article(uu, "X: " + filler(4996) + "\r\n"),
         article(uu, "X: " + filler(4996) + "\r\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Code::StripUU(c.text), c.stripped) << c.what;
}

TEST(BodyEncodings, StripBase64KeepsTheDataOfTheMimePart)
{
    struct Case {
        const char* what;
        QByteArray text;
        QByteArray stripped;
    };
    // Two base64 lines. Each case expects some or all of these bytes back.
    const QByteArray data = "QUJDREVG\r\nR0hJSktM\r\n";
    // The CR LF before the boundary stays with the data: "up to the boundary" expects data plus
    // "\r\n".
    const QByteArray closing = "\r\n--=_NextPart_000_0001--\r\n.\r\n";
    // A part header whose phrase starts before position 5000 and whose blank
    // line ends after it.
    const qsizetype phraseInMime = kMime.indexOf("Content-Transfer-Encoding");
    // The filler length makes the phrase land at 4960: kHeaders, 2 bytes for the blank line, the
    // filler, 2 bytes of CR LF, then phraseInMime. That accounts for subtracting 4.
    const QByteArray straddling =
        article(filler(4960 - kHeaders.size() - 4 - phraseInMime) + "\r\n" + kMime + data + ".\r\n");
    // The two ASSERTs stop the test if the placement is off, since the straddling case depends on
    // it.
    ASSERT_EQ(straddling.indexOf("Content-Transfer-Encoding"), 4960);
    ASSERT_GT(straddling.indexOf("\n\r\n", 4960), 5000);
    // The part data ends at the closing boundary, matched in any letter case. Without a boundary
    // it ends before the ".\r\n" terminator. A body without a part header is all data. A part
    // header with no blank line after it is kept as data.
    const Case cases[] = {
        {"up to the boundary", article(kMime + data + closing), data + "\r\n"},
        {"boundary in any case", article(kMime + data + "--=_nextpart_0--\r\n.\r\n"), data},
        {"without a boundary", article(kMime + data + ".\r\n"), data},
        {"header in any case", article("content-TRANSFER-encoding: Base64\r\n\r\n" + data + ".\r\n"), data},
        {"a later article: its body is data", article(data + ".\r\n"), data},
        {"the last article: up to the closing boundary", article(data + closing), data + "\r\n"},
        {"part header beyond position 5000", article(filler(6000) + "\r\n" + kMime + data + closing), data + "\r\n"},
        {"part header whose blank line passes position 5000", straddling, data},
        {"part header without a blank line", article("Content-Transfer-Encoding: base64\r\nContent-Type: x\r\n.\r\n"),
         "Content-Transfer-Encoding: base64\r\nContent-Type: x\r\n"},
        {"no header end", "Subject: a\n\nContent-Transfer-Encoding: base64\n\nQUJD\n",
         "Subject: a\n\nContent-Transfer-Encoding: base64\n\nQUJD\n"},
        {"empty data", article(kMime), ""},
    };
    // Each result is compared bytewise with the expected slice.
    for (const Case& c : cases)
        EXPECT_EQ(Code::StripBase64(c.text), c.stripped) << c.what;
}

// Hostile part files: random bytes laced with the markers the functions look
// for, and truncations of a real article. Every result must be a piece of
// the input; nothing may read past its end.
TEST(BodyEncodings, HostileAndTruncatedInputsAreHandled)
{
    // The markers and line ends the three functions search for, mixed into random bytes so
    // searches hit partial and overlapping matches.
    static const QByteArray pieces[] = {"\r\n", "\n\r\n", "\r\n\r\n", "begin ", "644", "=ybegin",
                                        "Content-Transfer-Encoding: base64", "--=_NextPart_", "\r", "\n"};
    // Only weak properties are checked: the encoding is one of the four results, and each stripped
    // result is empty or occurs in the text.
    auto check = [](const QByteArray& text, const std::string& what) {
        const QString enc = Code::DetermineEncoding(text);
        EXPECT_TRUE(enc.isEmpty() || enc == "yEnc" || enc == "UU" || enc == "Base64") << what;
        const QByteArray uu = Code::StripUU(text);
        const QByteArray b64 = Code::StripBase64(text);
        EXPECT_TRUE(uu.isEmpty() || text.contains(uu)) << what;
        EXPECT_TRUE(b64.isEmpty() || text.contains(b64)) << what;
    };
    // A fixed seed per run makes each random input reproducible from the seed in the failure
    // message.
    for (unsigned seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        QByteArray text;
        // Up to 599 tokens. About one in three is a marker, the rest are runs of up to 59
        // arbitrary bytes.
        const int tokens = int(rng() % 600);
        for (int i = 0; i < tokens; ++i) {
            if (rng() % 3 == 0) {
                text += pieces[rng() % std::size(pieces)];
            } else {
                const int n = int(rng() % 60);
                for (int k = 0; k < n; ++k)
                    text += char(rng() & 0xff);
            }
        }
        check(text, "seed " + std::to_string(seed));
    }
    // A complete Base64 article with its closing boundary and terminator.
    const QByteArray full = article(kMime + "QUJD\r\n\r\n--=_NextPart_000_0001--\r\n.\r\n");
    // Every prefix is tried, from the empty text to the whole article, so each search also meets
    // its match cut short at the end.
    for (qsizetype cut = 0; cut <= full.size(); ++cut)
        check(full.left(cut), "cut at " + std::to_string(cut));
}
