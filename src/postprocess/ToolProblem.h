#pragma once
#include "platform/Window.h"

class QLabel;

// The notice shown when a helper tool cannot be started: it names the tool
// and the window whose Help tells more.
class ToolProblem : public platform::Window {
    Q_OBJECT
public:
    QLabel* StaticText1;

protected:
    // tool: "par2"; window: "PAR"; the text's height and the room kept
    // below it on a resize.
    ToolProblem(const QString& tool, const QString& window, int textHeight, int bottomRoom);
    void bodyResized(const QSize& size) override;

private:
    int bottomRoom_;
};
