#pragma once
#include "core/Code.h"

#include <QString>
#include <QUrl>

namespace servers {

// A page of the maker's web site, for the help and offer buttons.
inline QString sitePage(const QString& path)
{
    return QUrl(Code::QuorvaneHomePage).resolved(QUrl(path)).toString();
}

}  // namespace servers
