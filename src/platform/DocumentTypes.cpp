/*
 * Keeps a fixed table of document types with semicolon-separated extensions and turns a type name
 * into a file-dialog filter or a test of whether a path belongs to it. Each lookup scans the table
 * for the exact name; an empty extension list means any file.
 */
#include "platform/DocumentTypes.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace FileTypes {
namespace {

const DocumentType* find(const QString& name)
{
    for (const DocumentType& t : all())
        if (t.name == name)
            return &t;
    return nullptr;
}

// The type's extensions without their leading dots.
QStringList extensionsOf(const DocumentType& t)
{
    QStringList out;
    if (t.extensions.isEmpty())
        return out;
    // Entries are taken with or without a leading dot: ".txt" and "nzb" both become plain
    // extensions.
    for (QString ext : t.extensions.split(QLatin1Char(';'))) {
        if (ext.startsWith(QLatin1Char('.')))
            ext.remove(0, 1);
        out << ext;
    }
    return out;
}

}  // namespace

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
        {kSpecialAny, ""},
    };
    return types;
}

QString dialogFilter(const QString& name)
{
    const DocumentType* t = find(name);
    // An unknown name or one without extensions gives the match-all filter; "image/jpeg" gives
    // "image/jpeg (*.jpe *.jpeg *.jpg)".
    if (!t || t->extensions.isEmpty())
        return QStringLiteral("All files (*)");
    QStringList patterns;
    for (const QString& ext : extensionsOf(*t))
        patterns << QStringLiteral("*.") + ext;
    return t->name + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
}

bool accepts(const QString& name, const QString& path)
{
    const DocumentType* t = find(name);
    // An unknown type accepts no path.
    if (!t)
        return false;
    if (t->extensions.isEmpty())
        return true;
    const QString file = QFileInfo(path).fileName();
    for (const QString& ext : extensionsOf(*t)) {
        // Only the file name is matched, ignoring case, and an extension may hold wildcards, so
        // "p0*" takes "x.P01".
        const QRegularExpression pattern(QRegularExpression::wildcardToRegularExpression(QStringLiteral("*.") + ext),
                                         QRegularExpression::CaseInsensitiveOption);
        if (pattern.match(file).hasMatch())
            return true;
    }
    return false;
}

QString chooseFile(QWidget* parent, const QString& name)
{
    return QFileDialog::getOpenFileName(parent, QString(), QString(), dialogFilter(name));
}

}  // namespace FileTypes
