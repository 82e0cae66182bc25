#pragma once
#include <QString>

// How the download and Stats windows write their figures: whole numbers
// rounded and grouped by thousands with ",", and durations as
// hours:minutes:seconds.
namespace Figures {

// "###,##0" and "###,###,##0": 1234.6 gives "1,235".
QString Whole(double value);
// "###,##0.00": 0.5 gives "0.50".
QString TwoDecimals(double value);
// Whole seconds as "HH:MM:SS", each part at least two digits, the hours
// never cut: 3725 gives "01:02:05", 360000 gives "100:00:00".
QString Duration(qint64 seconds);

}  // namespace Figures
