#include "core/BodyEncodings.h"

#include <algorithm>
#include <cstring>

namespace Code {

namespace {

// Header and marker scans stay within this many bytes, so their cost does
// not grow with the size of the article.
constexpr qsizetype kWindow = 5000;
constexpr char kBase64Header[] = "Content-Transfer-Encoding: base64";
constexpr char kBoundary[] = "--=_NextPart_";
// The tail of the blank line (CR LF CR LF) that ends a header block.
constexpr char kBlankLineTail[] = "\n\r\n";

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Whether `word` (lower case) stands at `at`, letter case ignored.
bool matchesAt(const QByteArray& text, qsizetype at, const char* word, qsizetype n)
{
    if (at < 0 || at + n > text.size())
        return false;
    const char* s = text.constData() + at;
    for (qsizetype i = 0; i < n; ++i)
        if (lower(s[i]) != lower(word[i]))
            return false;
    return true;
}

// The first index in [from, to) at which `word` lies wholly before `to`,
// letter case ignored; -1 when there is none.
qsizetype findIn(const QByteArray& text, qsizetype from, qsizetype to, const char* word)
{
    const qsizetype n = qsizetype(std::strlen(word));
    to = std::min(to, text.size());
    for (qsizetype i = std::max<qsizetype>(from, 0); i + n <= to; ++i)
        if (matchesAt(text, i, word, n))
            return i;
    return -1;
}

// The index of the first blank-line tail that starts in [from, from + count).
qsizetype findBlankLineTail(const QByteArray& text, qsizetype from, qsizetype count)
{
    const qsizetype start = std::max<qsizetype>(from, 0);
    const qsizetype end = std::min(text.size(), from + count + 2);
    return findIn(text, start, end, kBlankLineTail);
}

// Index where the body starts, right after the blank line ending the
// article headers; -1 when the headers do not end within the first 5000 bytes.
qsizetype bodyStart(const QByteArray& text)
{
    const qsizetype at = findBlankLineTail(text, 0, kWindow);
    return at < 0 ? -1 : at + 3;
}

// Whether the three bytes at `at` read as a decimal number above 0 (a UU
// file mode such as 644); bytes that do not begin with a number read as 0.
bool modeAboveZero(const QByteArray& text, qsizetype at)
{
    const qsizetype end = std::min(text.size(), at + 3);
    bool point = false;
    for (qsizetype i = at; i < end; ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
        } else if (c >= '0' && c <= '9') {
            if (c != '0')
                return true;
        } else {
            break;
        }
    }
    return false;
}

// From `from` to the end, less the article's last three bytes.
TextSpan toEndLessThree(const QByteArray& text, qsizetype from)
{
    const qsizetype count = text.size() - 3 - from;
    return count > 0 ? TextSpan{from, count} : TextSpan{};
}

// From `from` up to the first MIME boundary, or to the end less three bytes.
TextSpan toBoundary(const QByteArray& text, qsizetype from)
{
    const qsizetype q = findIn(text, from, text.size(), kBoundary);
    return q >= 0 ? TextSpan{from, q - from} : toEndLessThree(text, from);
}

TextSpan whole(const QByteArray& text) { return {0, text.size()}; }

}  // namespace

QString DetermineEncoding(const QByteArray& article)
{
    const qsizetype body = bodyStart(article);
    if (body < 0)
        return QString();
    if (findIn(article, body, body + kWindow, "=ybegin") >= 0)
        return QStringLiteral("yEnc");
    // From the CR of the blank line on, so that a "begin " on the body's
    // first line is found too.
    for (qsizetype i = body - 2; i <= body + kWindow && i + 8 <= article.size(); ++i) {
        if (article[i] == '\r' && article[i + 1] == '\n' && matchesAt(article, i + 2, "begin ", 6) &&
            modeAboveZero(article, i + 8))
            return QStringLiteral("UU");
    }
    if (findIn(article, body, article.size(), kBase64Header) >= 0)
        return QStringLiteral("Base64");
    return QString();
}

TextSpan UUText(const QByteArray& article)
{
    if (matchesAt(article, 0, "begin ", 6))
        return whole(article);
    const qsizetype body = bodyStart(article);
    if (body < 0)
        return whole(article);
    return toEndLessThree(article, body);
}

QByteArray StripUU(const QByteArray& article)
{
    const TextSpan text = UUText(article);
    return article.mid(text.from, text.size);
}

TextSpan Base64Text(const QByteArray& article)
{
    const qsizetype body = bodyStart(article);
    if (body < 0)
        return whole(article);
    const qsizetype header = findIn(article, body, article.size(), kBase64Header);
    if (header < 0) {
        // A later article of a multi-part post: its body is Base64 data
        // from the start, without a MIME part header of its own.
        return toBoundary(article, body);
    }
    // The data begins after the blank line that ends the MIME part header;
    // it is looked for within 5000 bytes of that header.
    const qsizetype blank = findBlankLineTail(article, header, kWindow);
    if (blank < 0)
        return toEndLessThree(article, header);
    return toBoundary(article, blank + 3);
}

QByteArray StripBase64(const QByteArray& article)
{
    const TextSpan text = Base64Text(article);
    return article.mid(text.from, text.size);
}

}  // namespace Code
