#include "postprocess/rar/RarProblemMac.h"

#include <QLabel>

#include <algorithm>

RarProblemMac::RarProblemMac() : platform::Window(Document, false)
{
    setWindowTitle(QStringLiteral("RAR Problem"));
    setContentSize(600, 100, true);
    body()->setMinimumSize(64, 64);
    StaticText1 = new QLabel(
        QStringLiteral("Quorvane was unable to launch the \"unrar\" helper app. This could happen if you removed the app "
                       "from the Quorvane folder, or if your security settings prevented Quorvane from launching it. "
                       "To learn more about the unrar app, click the Help button on the RAR window."),
        body());
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setGeometry(20, 20, 560, 60);
}

void RarProblemMac::bodyResized(const QSize& size)
{
    StaticText1->setGeometry(20, 20, std::max(0, size.width() - 40), std::max(0, size.height() - 40));
}
