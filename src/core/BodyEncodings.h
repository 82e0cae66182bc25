#pragma once
#include <QByteArray>
#include <QString>

namespace Code {

// How the body of a downloaded article is encoded: "yEnc", "UU", "Base64",
// or "" when none is recognised or the article headers do not end within
// the first 5000 bytes.
QString DetermineEncoding(const QByteArray& article);

// Where in an article the text that StripUU or StripBase64 returns lies.
struct TextSpan {
    qsizetype from = 0;
    qsizetype size = 0;
};
TextSpan UUText(const QByteArray& article);
TextSpan Base64Text(const QByteArray& article);

// The UU body of an article without its headers and its last three bytes;
// a text that begins with "begin " or has no header end comes back unchanged.
QByteArray StripUU(const QByteArray& article);

// The Base64 data of an article: the lines after the MIME part header up to
// the first "--=_NextPart_" boundary, or to the end less the last three
// bytes; a text with no header end comes back unchanged.
QByteArray StripBase64(const QByteArray& article);

}  // namespace Code
