#pragma once
#include <QByteArrayView>

// Tests on received NNTP data for the dot line that ends a multi-line
// reply. Pure, stateless and safe on any thread; one character per byte.
namespace Usenet {

// Whether the data (normally the last five bytes received) ends with the
// terminating dot line; the final LF need not have arrived yet.
bool EndOfResponse(QByteArrayView text);

// Whether the data holds a dot line anywhere (used when a connection broke
// mid-article, on the last 200 bytes still buffered).
bool EndOfResponseError(QByteArrayView text);

}  // namespace Usenet
