#include "import/NzbDocument.h"

#include <QStringList>

#include <pugixml.hpp>

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

struct NzbDocument::Impl {
    QByteArray buffer;  // parsed in place: the document points into it
    pugi::xml_document doc;
    std::vector<pugi::xml_node> files;
};

NzbDocument::NzbDocument() : d(std::make_unique<Impl>()) {}
NzbDocument::~NzbDocument() = default;

bool NzbDocument::load(QByteArray data)
{
    d->files.clear();
    d->doc.reset();
    d->buffer = std::move(data);
    // Comments are kept so that one inside <file> is seen, as the import
    // expects; whitespace-only text between elements is left out, which is
    // pugixml's default, and character references are resolved.
    const unsigned options = pugi::parse_default | pugi::parse_comments;
    pugi::xml_parse_result r;
    if (d->buffer.isEmpty())
        r = d->doc.load_string("", options);
    else
        r = d->doc.load_buffer_inplace(d->buffer.data(), static_cast<size_t>(d->buffer.size()), options,
                                       pugi::encoding_auto);
    if (!r) {
        error_ = QString::fromUtf8(r.description());
        return false;
    }
    // pugixml matches names as written, so a default namespace on the root
    // (as NZB files declare) does not hide the elements.
    static const pugi::xpath_query query("/nzb/file");
    const pugi::xpath_node_set set = query.evaluate_node_set(d->doc);
    d->files.reserve(set.size());
    for (const pugi::xpath_node& n : set)
        if (n.node())
            d->files.push_back(n.node());
    return true;
}

qsizetype NzbDocument::fileCount() const { return static_cast<qsizetype>(d->files.size()); }

namespace {

QString text(const char* utf8, const NzbDocument::Unescape& unescape)
{
    QString s = QString::fromUtf8(utf8);
    // Every reference the unescaper knows starts with "&".
    if (unescape && s.contains(QLatin1Char('&')))
        s = unescape(s);
    return s;
}

// The text of a node's first child; null when that child is no text.
const char* firstText(const pugi::xml_node& node)
{
    const pugi::xml_node child = node.first_child();
    if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
        return child.value();
    return nullptr;
}

bool nameIs(const pugi::xml_node& node, const char* lower)
{
    const char* name = node.name();
    const size_t n = std::strlen(lower);
    if (std::strlen(name) != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i])
            return false;
    }
    return true;
}

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A message-id or newsgroup without surrounding blanks and without control
// characters: a tab would split the part list and a line break would end
// the command it is sent in.
QByteArray protocolText(const char* t)
{
    const char* b = t;
    const char* e = t + std::strlen(t);
    while (b < e && (isControl(static_cast<unsigned char>(*b)) || *b == ' '))
        ++b;
    while (e > b && (isControl(static_cast<unsigned char>(e[-1])) || e[-1] == ' '))
        --e;
    QByteArray out;
    out.reserve(e - b);
    for (const char* p = b; p < e; ++p)
        if (!isControl(static_cast<unsigned char>(*p)))
            out += *p;
    return out;
}

void addWhole(qint64& sum, double value)
{
    const double s = std::trunc(static_cast<double>(sum) + value);
    constexpr double limit = 9.0e18;
    sum = s > limit ? static_cast<qint64>(limit) : s < -limit ? -static_cast<qint64>(limit) : static_cast<qint64>(s);
}

}  // namespace

double LeadingNumber(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    const bool digitFirst = *p >= '0' && *p <= '9';
    const bool dotDigit = *p == '.' && p[1] >= '0' && p[1] <= '9';
    if (!digitFirst && !dotDigit)
        return 0;
    double value = 0;
    const char* end = p + std::strlen(p);
    const auto r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too large for a double: as large as it gets.
        value = HUGE_VAL;
    } else if (r.ec != std::errc()) {
        return 0;
    }
    return negative ? -value : value;
}

QString NzbDocument::subject(qsizetype i, const Unescape& unescape) const
{
    return text(d->files.at(static_cast<size_t>(i)).attribute("subject").value(), unescape);
}

NzbDocument::Read NzbDocument::readContent(qsizetype i, NzbFileContent& out, const Unescape& unescape) const
{
    out = NzbFileContent();
    const pugi::xml_node file = d->files.at(static_cast<size_t>(i));
    QStringList groups;
    QByteArray parts;
    for (const pugi::xml_node& child : file.children()) {
        if (child.type() == pugi::node_element && nameIs(child, "groups")) {
            for (const pugi::xml_node& g : child.children()) {
                const char* t = firstText(g);
                if (!t)
                    return Read::Malformed;
                groups << text(protocolText(t).constData(), unescape);
            }
        } else if (child.type() == pugi::node_element && nameIs(child, "segments")) {
            for (const pugi::xml_node& s : child.children()) {
                if (s.type() != pugi::node_element)
                    return Read::Malformed;
                const char* id = firstText(s);
                if (!id)
                    return Read::Malformed;
                const char* number = s.attribute("number").value();
                const char* bytes = s.attribute("bytes").value();
                addWhole(out.TotalBytes, LeadingNumber(bytes));
                if (out.TotalParts > 0)
                    parts += '\t';
                ++out.TotalParts;
                parts += number;
                parts += '-';
                parts += bytes;
                parts += '-';
                const QByteArray clean = protocolText(id);
                if (unescape && clean.contains('&'))
                    parts += unescape(QString::fromUtf8(clean)).toUtf8();
                else
                    parts += clean;
            }
        } else {
            // Anything else, a comment included, is not an NZB file as the
            // import knows it.
            return Read::UnexpectedChild;
        }
    }
    out.Groups = groups.join(QLatin1Char(','));
    out.Parts = QString::fromUtf8(parts);
    return Read::Ok;
}
