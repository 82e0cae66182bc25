/*
 * Lays out the helper-tool notice as a word-wrapped label 20 pixels in from the body's top left,
 * sized once here and again on each body resize.
 */
#include "postprocess/ToolProblem.h"

#include <QLabel>

#include <algorithm>

ToolProblem::ToolProblem(const QString& tool, const QString& window, int textHeight, int bottomRoom)
    : platform::Window(Document, false), bottomRoom_(bottomRoom)
{
    setWindowTitle(window + QStringLiteral(" Problem"));
    setContentSize(600, 100, true);
    // Lowers the 600 by 100 minimum that setContentSize just set, so the notice can be made
    // smaller.
    body()->setMinimumSize(64, 64);
    StaticText1 = new QLabel(
        QStringLiteral("Quorvane was unable to launch the \"%1\" helper app. This could happen if you removed the app "
                       "from the Quorvane folder, or if your security settings prevented Quorvane from launching it. "
                       "To learn more about the %1 app, click the Help button on the %2 window.")
            .arg(tool, window),
        body());
    StaticText1->setWordWrap(true);
    StaticText1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    StaticText1->setGeometry(20, 20, 560, textHeight);
}

void ToolProblem::bodyResized(const QSize& size)
{
    // On a 600 by 100 body with bottomRoom_ 30 the label is 560 by 50; a smaller body clamps each
    // side at zero.
    StaticText1->setGeometry(20, 20, std::max(0, size.width() - 40), std::max(0, size.height() - 20 - bottomRoom_));
}
