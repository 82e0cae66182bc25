/*
 * Routes every modal prompt through one handler, the installed one or the message-box one, and
 * holds plain messages while any Hold lives. Held messages are shown by showHeld, which each
 * question and folder chooser also calls first, so earlier notices come before the prompt that
 * follows them. Questions are never held, since their answer is needed at once.
 */
#include "platform/Dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

#include <deque>
#include <utility>

namespace platform {

// Opens in directory mode; a cancelled chooser or one with nothing selected gives an empty string,
// otherwise the first selection made absolute and cleaned.
QString DialogHandler::chooseFolder(const QString& title, const QString& start, const QString& accept)
{
    QFileDialog chooser(QApplication::activeWindow(), title, start);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    if (!accept.isEmpty())
        chooser.setLabelText(QFileDialog::Accept, accept);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return QString();
    return QDir::cleanPath(QFileInfo(chooser.selectedFiles().constFirst()).absoluteFilePath());
}

namespace {

class BoxHandler final : public DialogHandler {
public:
    void message(const QString& text, const QString& title) override
    {
        QMessageBox box(QMessageBox::NoIcon, title.isEmpty() ? QStringLiteral("Quorvane-64") : title,
                        text, QMessageBox::Ok, QApplication::activeWindow());
        box.exec();
    }
    bool okCancel(const QString& text, const QString& title) override
    {
        return ask(QMessageBox::Question, text, title);
    }
    bool cautionOkCancel(const QString& text, const QString& title) override
    {
        return ask(QMessageBox::Warning, text, title);
    }

private:
    // Ok is the default, so Return accepts; any other result, a closed box included, counts as
    // Cancel.
    static bool ask(QMessageBox::Icon icon, const QString& text, const QString& title)
    {
        QMessageBox box(icon, title.isEmpty() ? QStringLiteral("Quorvane-64") : title, text,
                        QMessageBox::Ok | QMessageBox::Cancel, QApplication::activeWindow());
        box.setDefaultButton(QMessageBox::Ok);
        return box.exec() == QMessageBox::Ok;
    }
};

BoxHandler g_boxes;
DialogHandler* g_handler = nullptr;

// g_holds counts the live Hold objects; g_held keeps text and title pairs in arrival order.
int g_holds = 0;
std::deque<std::pair<QString, QString>> g_held;

}  // namespace

namespace Dialogs {

DialogHandler* handler() { return g_handler ? g_handler : &g_boxes; }
void setHandler(DialogHandler* h) { g_handler = h; }
void message(const QString& text, const QString& title)
{
    // With two Holds alive, a message waits until both are destroyed and a later call shows the
    // queue; ending a Hold shows nothing by itself.
    if (g_holds > 0) {
        g_held.emplace_back(text, title);
        return;
    }
    showHeld();  // kept by a making that failed; they come first
    handler()->message(text, title);
}

bool okCancel(const QString& text, const QString& title)
{
    showHeld();
    return handler()->okCancel(text, title);
}

bool cautionOkCancel(const QString& text, const QString& title)
{
    showHeld();
    return handler()->cautionOkCancel(text, title);
}

QString chooseFolder(const QString& title, const QString& start, const QString& accept)
{
    showHeld();
    return handler()->chooseFolder(title, start, accept);
}

Hold::Hold() { ++g_holds; }
Hold::~Hold() { --g_holds; }

void showHeld()
{
    // A box shown here may make a window whose own messages are held and
    // shown when it is made; taking each text before showing it keeps
    // every one shown once and in order.
    while (g_holds == 0 && !g_held.empty()) {
        const std::pair<QString, QString> next = std::move(g_held.front());
        g_held.pop_front();
        handler()->message(next.first, next.second);
    }
}

}  // namespace Dialogs
}  // namespace platform
