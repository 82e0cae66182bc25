#pragma once
#include "platform/Window.h"

class QMenu;
class QPlainTextEdit;

// Shows the comment an archive carries. A new window for every comment;
// nothing is saved from it.
class RarNotes : public platform::Window {
    Q_OBJECT
public:
    RarNotes();

    QPlainTextEdit* efComment;

    // The comment, its lines ended by carriage returns.
    void setComment(const QString& comment);

    // Fills the text area's contextual menu; true: a menu was built.
    bool Event_ConstructContextualMenu(QMenu* menu);
    // A choice from that menu, by its text; every choice counts as handled.
    bool efComment_ContextualMenuAction(const QString& item);

protected:
    void bodyResized(const QSize& size) override;
};
