#include "download/window/Figures.h"

#include <QLocale>

#include <cmath>

namespace Figures {
namespace {

// Grouping by "," and "." as the decimal mark, whatever the user's locale,
// so that every window writes its figures alike.
const QLocale& grouped()
{
    static const QLocale locale(QLocale::English, QLocale::UnitedStates);
    return locale;
}

}  // namespace

QString Whole(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    return grouped().toString(static_cast<double>(std::llround(value)), 'f', 0);
}

QString TwoDecimals(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0.00");
    return grouped().toString(value, 'f', 2);
}

QString Duration(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    return QStringLiteral("%1:%2:%3")
        .arg(h, 2, 10, QLatin1Char('0'))
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(s, 2, 10, QLatin1Char('0'));
}

}  // namespace Figures
