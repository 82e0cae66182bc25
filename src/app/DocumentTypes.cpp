/*
 * Holds one fixed table of document types and turns a named type into a file-dialog filter. Each
 * type is a name with a semicolon-separated list of extensions. The table is built on first use
 * and returned by reference.
 */
#include "app/DocumentTypes.h"

#include <QStringList>

namespace FileTypes {

const QList<DocumentType>& all()
{
    static const QList<DocumentType> types{
        {"text/plain", ".asc;.ascii;.text;.txt"},
        {"text", ".asc;.ascii;.text;.txt"},
        {"image/gif", ".gif"},
        {"image/jpeg", ".jpe;.jpeg;.jpg"},
        {"NZB", "nzb"},
        {"Par", "par;p0*;par2"},
        {"Rar", "rar"},
        {"special/any", ""},
    };
    return types;
}

QString dialogFilter(const QString& name)
{
    for (const DocumentType& t : all()) {
        if (t.name != name)
            continue;
        if (t.extensions.isEmpty())
            return QStringLiteral("All files (*)");
        QStringList patterns;
        for (QString ext : t.extensions.split(QLatin1Char(';'))) {
            if (ext.startsWith(QLatin1Char('.')))
                ext.remove(0, 1);
            patterns << QStringLiteral("*.") + ext;
        }
        // For "image/jpeg" the leading dots are stripped and "*." is added, giving "image/jpeg
        // (*.jpe *.jpeg *.jpg)". An unknown name falls through to "All files (*)".
        return t.name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
    }
    return QStringLiteral("All files (*)");
}

}  // namespace FileTypes
