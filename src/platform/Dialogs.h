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
    // The same question with the caution icon, for a step that destroys or
    // rewrites something.
    virtual bool cautionOkCancel(const QString& text, const QString& title) { return okCancel(text, title); }
    // A folder the user chooses, as an absolute path; empty when cancelled.
    // The chooser opens in start (empty: where the platform puts it); accept
    // is the caption of its action button (empty: the platform's own).
    virtual QString chooseFolder(const QString& title, const QString& start, const QString& accept);
};

namespace Dialogs {
void message(const QString& text, const QString& title = QString());
bool okCancel(const QString& text, const QString& title = QString());
bool cautionOkCancel(const QString& text, const QString& title = QString());
QString chooseFolder(const QString& title, const QString& start = QString(), const QString& accept = QString());
// nullptr restores the message boxes.
void setHandler(DialogHandler* handler);
DialogHandler* handler();

// While a Hold lives, message() keeps its texts instead of showing them,
// so that no message box runs the event loop inside a window's making;
// showHeld() shows them, in order, once the last Hold has ended. The
// questions cannot wait for their answer and are asked at once.
class Hold {
public:
    Hold();
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
};
void showHeld();
}

}  // namespace platform
