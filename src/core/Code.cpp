#include "core/Code.h"

namespace Code {

qint64 SSLStringToCode(const QString& text)
{
    struct Entry {
        const char* text;
        qint64 code;
    };
    static const Entry table[] = {{"off", 999}, {"v3", 2}, {"v2 or 3", 1}, {"v2", 0}, {"v1", 3}};
    for (const Entry& e : table)
        if (text.compare(QLatin1String(e.text), Qt::CaseInsensitive) == 0)
            return e.code;
    return 999;
}

QString SSLCodeToString(qint64 code)
{
    switch (code) {
    case 2:
        return QStringLiteral("with SSL v3");
    case 1:
        return QStringLiteral("with SSL v2 or v3");
    case 0:
        return QStringLiteral("with SSL v2");
    case 3:
        return QStringLiteral("with SSL v1");
    default:
        return QStringLiteral("without SSL");
    }
}

}  // namespace Code
