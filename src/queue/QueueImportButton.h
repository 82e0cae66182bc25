#pragma once
#include <QPushButton>
#include <QStringList>

#include <functional>

// The Import button: also takes files dropped on it.
class QueueImportButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // Called with the local files of a drop, in the drop's order.
    std::function<void(const QStringList&)> dropped;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
