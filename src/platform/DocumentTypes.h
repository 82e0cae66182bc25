#pragma once
#include <QList>
#include <QString>

class QWidget;

// The kinds of document the application knows. Windows refer to them by
// name; "special/any" is what the file buttons, lists and open dialogs
// accept, and each window then checks the file's name itself. The desktop
// learns the NZB, PAR2 and RAR types from the installed desktop entry and
// MIME package.
namespace FileTypes {

inline const QString kSpecialAny = QStringLiteral("special/any");

struct DocumentType {
    QString name;
    QString extensions;  // separated by ";", "*" matching any further characters
};

const QList<DocumentType>& all();
// A file-dialog filter for the named type ("All files (*)" for "special/any").
QString dialogFilter(const QString& name);
// Whether a file or folder at path is of the named type; a type without
// extensions takes everything, an unknown name nothing.
bool accepts(const QString& name, const QString& path);
// The platform's open-file dialog filtered by the named type; the chosen
// file, or empty when the user cancels.
QString chooseFile(QWidget* parent, const QString& name);

}  // namespace FileTypes
