#include "postprocess/par/ParProblemMac.h"

#include <QLabel>

#include <algorithm>

ParProblemMac::ParProblemMac() : platform::Window(Document, false)
{
    setWindowTitle(QStringLiteral("PAR Problem"));
    setContentSize(600, 100, true);
    body()->setMinimumSize(64, 64);
    StaticText1 = new QLabel(
        QStringLiteral("Quorvane was unable to launch the \"par2\" helper app. This could happen if you removed the app "
                       "from the Quorvane folder, or if your security settings prevented Quorvane from launching it. "
                       "To learn more about the par2 app, click the Help button on the PAR window."),
        body());
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setGeometry(20, 20, 560, 52);
}

void ParProblemMac::bodyResized(const QSize& size)
{
    StaticText1->setGeometry(20, 20, std::max(0, size.width() - 40), std::max(0, size.height() - 48));
}
