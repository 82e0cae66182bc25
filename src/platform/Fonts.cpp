#include "platform/Fonts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QStringList>

namespace platform::Fonts {

QString family()
{
    // The condensed cut keeps the regular face's height and spacing and
    // fits the widths; the regular face is the fallback where it is absent.
    static const QString chosen = [] {
        const QStringList installed = QFontDatabase::families();
        for (const char* name : {"DejaVu Sans Condensed", "DejaVu Sans"})
            if (installed.contains(QLatin1String(name)))
                return QString::fromLatin1(name);
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return chosen;
}

QFont system(int size, bool bold)
{
    QFont f(family());
    f.setPixelSize(size > 0 ? size : kDefaultSize);
    f.setBold(bold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

void install()
{
    QApplication::setFont(system());
}

}  // namespace platform::Fonts
