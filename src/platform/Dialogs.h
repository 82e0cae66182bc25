#pragma once
#include <QString>

namespace platform {

// Where modal messages go. The application shows message boxes; tests
// install a recorder that captures the texts and answers as scripted.
class DialogHandler {
public:
    virtual ~DialogHandler() = default;
    virtual void message(const QString& text, const QString& title) = 0;
    // True for OK, false for Cancel.
    virtual bool okCancel(const QString& text, const QString& title) = 0;
};

namespace Dialogs {
void message(const QString& text, const QString& title = QString());
bool okCancel(const QString& text, const QString& title = QString());
// nullptr restores the message boxes.
void setHandler(DialogHandler* handler);
DialogHandler* handler();
}

}  // namespace platform
