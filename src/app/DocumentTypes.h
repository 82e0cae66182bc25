#pragma once
#include <QList>
#include <QString>

// The kinds of document the application knows. Windows refer to them by
// name; "special/any" is what the file buttons, lists and open dialogs
// accept, and each window then checks the file's name itself.
namespace FileTypes {

struct DocumentType {
    QString name;
    QString extensions;  // separated by ";", "*" matching any further characters
};

const QList<DocumentType>& all();
// A file-dialog filter for the named type ("All files (*)" for "special/any").
QString dialogFilter(const QString& name);

}  // namespace FileTypes
