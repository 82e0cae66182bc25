#pragma once
// Finds a posted file's name, extension and article counter in a Usenet
// subject, using the extensions of Code::Types. Positions are counted in
// characters (UTF-16 units) from 1; 0 means none.

#include <QString>
#include <QStringView>

namespace Code {

// name: the cleaned file name, empty when none was found. extension: the
// matched Code::Types entry in lower case, or for a numbered-volume
// pattern the matched text with its dot (".r01"), or empty. partNumber and
// partTotal: the article counter after the name; 1 and 1 without one; 0
// and 0 without a name. Reloads Code::Types first when NeedToLoadTypes.
void ScanForBinaryPost(const QString& subject, QString& name, QString& extension, qint64& partNumber,
                       qint64& partTotal);

// A numbered-volume pattern such as "r**": the last "." + its first letter,
// when digits follow. extStart is 0 when it does not match.
void CheckRAR(QStringView subject, QStringView pattern, qint64& extStart, qint64& nameEnd);

// A name ending in "." and digits instead of a known extension; 0 and 0
// when none is found.
void CheckNoExtension(QStringView subject, qint64& extStart, qint64& nameEnd);

// Length of a "." + digits suffix at the start of rest (".001" gives 4);
// 0 when there is none.
qint64 CheckMP(QStringView rest);

}  // namespace Code
