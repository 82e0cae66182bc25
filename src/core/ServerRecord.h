#pragma once
#include "core/Records.h"

#include <Qt>

namespace db {
class Row;
}

namespace Code {

// A new connection record for one row of Servers, as a connection starts:
// "Created", not connected, not stalled, switched on, with an empty stack.
// setGroupCase says how the row's SetGroup text is compared with "y".
NewsServerPtr NewsServerFromRow(const db::Row& row, Qt::CaseSensitivity setGroupCase);

}  // namespace Code
