#pragma once

namespace Code {

// Deletes the NZB rows that no queued file, held file or PAR2 set refers
// to any longer. Main thread only. A database failure goes to the caller
// with nothing deleted.
void ClearNZB();

}  // namespace Code
