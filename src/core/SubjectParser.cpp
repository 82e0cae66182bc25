#include "core/SubjectParser.h"

#include "core/Code.h"
#include "core/FileTypes.h"
#include "core/TextUtils.h"

#include <QVarLengthArray>

#include <algorithm>

#include <limits>
#include <vector>

namespace Code {
namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// May follow a known extension.
bool isExtensionTerminator(QChar c)
{
    switch (c.unicode()) {
    case u'"':
    case u'\'':
    case u'(':
    case u'[':
    case u' ':
    case u'-':
    case u':':
    case u'.':
    case u'_':
        return true;
    default:
        return false;
    }
}

// May follow the digits of a name without a known extension.
bool isDigitNameTerminator(QChar c)
{
    return c == u'"' || c == u'\'' || c == u'(' || c == u'[' || c == u' ' || c == u'-' || c == u':';
}

// Ends a name when scanning backwards.
bool isWordBreak(QChar c) { return c == u' ' || c == u'"'; }

// Simple case folding, one code point at a time, so that positions in the
// folded text are those of the original (the same folding as Qt's
// case-insensitive search, which InstrRev uses).
QString fold(QStringView s)
{
    QString out(s.size(), Qt::Uninitialized);
    char16_t* d = reinterpret_cast<char16_t*>(out.data());
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            d[i] = (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            const char16_t low = s[i + 1].unicode();
            const char32_t f = QChar::toCaseFolded(QChar::surrogateToUcs4(c, low));
            const bool same = !QChar::requiresSurrogates(f);
            d[i] = same ? c : QChar::highSurrogate(f);
            d[i + 1] = same ? low : QChar::lowSurrogate(f);
            ++i;
        } else {
            d[i] = static_cast<char16_t>(QChar::toCaseFolded(char32_t(c)));
        }
    }
    return out;
}

// A subject prepared for the parser: positions are 1-based, as in the
// rules; every "last occurrence of '.' + x" is found among its dots.
class Subject {
public:
    explicit Subject(QStringView s) : text(s), folded(fold(s)), n(s.size())
    {
        for (qsizetype i = 0; i < n; ++i)
            if (s[i] == u'.')
                dots.append(i + 1);
    }

    QChar at(qint64 p) const { return text[p - 1]; }
    bool within(qint64 p) const { return p >= 1 && p <= n; }

    // Position of the last "." followed by needle (already folded); 0 when
    // there is none.
    qint64 lastDotThen(QStringView needle) const
    {
        const QStringView f(folded);
        for (qsizetype i = dots.size() - 1; i >= 0; --i)
            if (f.sliced(dots[i]).startsWith(needle))
                return dots[i];
        return 0;
    }

    QStringView text;
    QString folded;
    qint64 n;
    QVarLengthArray<qint64, 16> dots;
};

void checkRar(const Subject& s, QStringView letter, qint64& extStart, qint64& nameEnd)
{
    extStart = s.lastDotThen(letter);
    if (extStart == 0)
        return;
    qint64 digits = 0;
    for (qint64 p = extStart + 2; p <= s.n && isDigit(s.at(p)); ++p)
        ++digits;
    if (digits == 0) {
        extStart = 0;
        return;
    }
    nameEnd = extStart + 1 + digits;
}

void checkNoExtension(const Subject& s, qint64& extStart, qint64& nameEnd)
{
    extStart = 0;
    nameEnd = 0;
    for (char16_t digit = u'0'; digit <= u'9'; ++digit) {
        const qint64 m = s.lastDotThen(QStringView(&digit, 1));
        if (m == 0)
            continue;
        if (m + 2 == s.n) {  // exactly one character after the digit
            extStart = m;
            nameEnd = m + 2;
            return;
        }
        qint64 digits = 0;
        bool rejected = false;
        for (qint64 p = m + 2; p <= s.n; ++p) {
            const QChar c = s.at(p);
            if (isDigitNameTerminator(c)) {
                extStart = m;
                nameEnd = p - 1;
                return;
            }
            if (!isDigit(c)) {
                rejected = true;
                break;
            }
            ++digits;
        }
        if (!rejected && digits > 0) {
            extStart = m;
            nameEnd = s.n;
            return;
        }
    }
}

// The whole number written at the start of a text (sign, digits; a
// fraction is cut off), 0 when it does not start with one. Saturates
// instead of overflowing.
qint64 leadingWholeNumber(QStringView t)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        negative = t[i] == u'-';
        ++i;
    }
    constexpr qint64 max = std::numeric_limits<qint64>::max();
    qint64 v = 0;
    for (; i < t.size() && isDigit(t[i]); ++i) {
        const int d = t[i].unicode() - u'0';
        v = v > (max - d) / 10 ? max : v * 10 + d;
    }
    return negative ? -v : v;
}

// The article counter, looked for after the name only.
void readCounter(QStringView s, qint64 nameEnd, qint64& partNumber, qint64& partTotal)
{
    const qsizetype from = nameEnd - 1;
    qsizetype open = s.indexOf(u'(', from);
    if (open < 0)
        open = s.indexOf(u'[', from);
    qsizetype close = open < 0 ? -1 : s.indexOf(u')', open);
    if (open >= 0 && close < 0)
        close = s.indexOf(u']', open);
    const qsizetype slash = close < 0 ? -1 : s.sliced(open, close - open + 1).indexOf(u'/');
    if (slash < 0) {
        partNumber = 1;
        partTotal = 1;
        return;
    }
    const QStringView number = s.sliced(open + 1, slash - 1);
    if (number.isEmpty() || std::all_of(number.begin(), number.end(), [](QChar c) { return c == u'0'; })) {
        partNumber = 0;
        return;
    }
    partNumber = leadingWholeNumber(number);
    if (partNumber == 0) {
        partNumber = 1;
        partTotal = 1;
    }
    const qint64 total = leadingWholeNumber(s.sliced(open + slash + 1, close - open - slash - 1));
    if (total == 0) {
        partNumber = 1;
        partTotal = 1;
    } else {
        partTotal = total;
    }
}

// Code::Types prepared for matching; rebuilt when the list changes.
struct TypeEntry {
    QString type;    // as stored
    QString folded;  // a plain extension, or a pattern's letter
    bool pattern;
};

const std::vector<TypeEntry>& preparedTypes(const QStringList& types)
{
    thread_local QStringList source;
    thread_local std::vector<TypeEntry> entries;
    thread_local bool ready = false;
    if (!ready || source != types) {
        entries.clear();
        for (const QString& t : types) {
            const bool pattern = t.endsWith(QLatin1String("**"));
            entries.push_back({t, fold(pattern ? QStringView(t).first(1) : QStringView(t)), pattern});
        }
        source = types;
        ready = true;
    }
    return entries;
}

}  // namespace

void CheckRAR(QStringView subject, QStringView pattern, qint64& extStart, qint64& nameEnd)
{
    extStart = 0;
    if (pattern.isEmpty())
        return;
    checkRar(Subject(subject), fold(pattern.first(1)), extStart, nameEnd);
}

void CheckNoExtension(QStringView subject, qint64& extStart, qint64& nameEnd)
{
    checkNoExtension(Subject(subject), extStart, nameEnd);
}

qint64 CheckMP(QStringView rest)
{
    if (rest.size() <= 1)
        return 0;
    qsizetype i = 1;
    while (i < rest.size() && isDigit(rest[i]))
        ++i;
    return i == 1 ? 0 : i;
}

void ScanForBinaryPost(const QString& subject, QString& name, QString& extension, qint64& partNumber,
                       qint64& partTotal)
{
    partNumber = 0;
    partTotal = 0;
    if (NeedToLoadTypes)
        LoadTypes();
    QStringList types;
    {
        std::lock_guard<std::mutex> lock(TypesLock);
        types = Types;
    }

    const Subject s(subject);
    qint64 extStart = 0;
    qint64 nameEnd = 0;
    QString ext;

    // The first entry of the list that matches wins; only the last
    // occurrence of each is looked at.
    for (const TypeEntry& e : preparedTypes(types)) {
        if (e.pattern) {
            checkRar(s, e.folded, extStart, nameEnd);
            if (extStart > 0) {
                ext = subject.mid(extStart - 1, nameEnd - extStart + 1);
                break;
            }
            continue;
        }
        const qint64 dot = s.lastDotThen(e.folded);
        if (dot == 0)
            continue;
        const qint64 end = dot + e.type.size();
        if (end == s.n || isExtensionTerminator(s.at(end + 1))) {
            extStart = dot;
            nameEnd = end;
            ext = e.type;
            break;
        }
    }
    if (extStart == 0) {
        checkNoExtension(s, extStart, nameEnd);
        if (extStart == 0) {
            name.clear();
            extension.clear();
            return;
        }
    }
    extension = ext.toLower();

    // A quoted name is taken whole when the closing quote follows the
    // extension directly.
    qint64 nameStart = 0;
    if (s.within(nameEnd + 1) && s.at(nameEnd + 1) == u'"' && extStart >= 2) {
        const qsizetype q = s.text.lastIndexOf(u'"', extStart - 2);
        if (q >= 0)
            nameStart = q + 2;
    }

    if (nameStart == 0) {
        // For a PAR2 volume the "- " is measured from ".vol".
        qint64 anchor = extStart;
        if (extension == QLatin1String("par2")) {
            for (qint64 p = extStart - 1; p >= 1 && !isWordBreak(s.at(p)); --p) {
                if (QStringView(s.folded).sliced(p - 1).startsWith(u".vol")) {
                    anchor = p;
                    break;
                }
            }
        }
        // "Album - 01 - Intro.mp3": a "- " within 7 characters belongs to
        // the name.
        for (qint64 p = anchor - 8; p >= 1; --p) {
            if (s.at(p) == u'-' && s.at(p + 1) == u' ') {
                nameStart = p + 2;
                break;
            }
        }
        if (nameStart == 0) {
            qint64 p = extStart - 1;
            while (p >= 1 && !isWordBreak(s.at(p)))
                --p;
            if (extStart - p >= 5) {
                nameStart = p + 1;
            } else {
                // A word of up to three characters before the dot takes
                // the word before it along ("a b c.avi" gives "b c.avi").
                qint64 q = p - 1;
                while (q >= 1 && !isWordBreak(s.at(q)))
                    --q;
                nameStart = q + 1;
            }
            if (nameStart < 1)
                nameStart = 1;
        }
    }

    // photos.rar.001: the numbered suffix stays part of the name.
    if (s.within(nameEnd + 1) && s.at(nameEnd + 1) == u'.')
        nameEnd += CheckMP(s.text.sliced(nameEnd));

    name = CleanSQLString(CleanFilename(subject.mid(nameStart - 1, nameEnd - nameStart + 1)));
    readCounter(s.text, nameEnd, partNumber, partTotal);
}

}  // namespace Code
