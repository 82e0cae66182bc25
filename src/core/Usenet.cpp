#include "core/Usenet.h"

namespace Usenet {
namespace {

bool isLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

bool EndOfResponse(QByteArrayView text)
{
    // The last dot (0-based here); a dot has no letter case, so a plain
    // backwards byte search is all the reverse search needs to be.
    const qsizetype dot = text.lastIndexOf('.');
    if (dot < 0)
        return false;
    const qsizetype after = text.size() - dot - 1;
    if (after != 1 && after != 2)
        return false;
    if (dot > 0 && !isLineBreak(text[dot - 1]))
        return false;
    return isLineBreak(text[dot + 1]);
}

bool EndOfResponseError(QByteArrayView text)
{
    for (const char* seq : {"\n.\r", "\n.\n", "\r.\r", "\r.\n"})
        if (text.indexOf(QByteArrayView(seq, 3)) >= 0)
            return true;
    return false;
}

}  // namespace Usenet
