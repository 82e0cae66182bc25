#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

#include <QRect>
#include <QString>

#include <vector>

class QPushButton;
class QueueList;

// Files parked outside the download queue: one row per row of the table
// Hold, with buttons that move files between the queue and the hold and
// delete held files.
class Hold : public platform::Window, public platform::SingleWindow<Hold> {
    Q_OBJECT
public:
    Hold();

    // The window's own connection, held while it is open.
    db::Database db;

    // Cells 0 to 7 as in the queue list; hidden cell 99 holds the Hold ID.
    QueueList* List;
    QPushButton* pbHelp;
    QPushButton* pbClear;
    QPushButton* pbClearAll;
    QPushButton* pbMoveFromQueue;
    QPushButton* pbMoveToQueue;

    void pbHelp_Action();
    void pbClear_Action();
    void pbClearAll_Action();
    void pbMoveFromQueue_Action();
    void pbMoveToQueue_Action();

    void Event_Close();
    void Event_Deactivate() override;
    void Event_Activate() override;
    void Event_Open();

    void Load();
    void SaveSize();
    void AdjustForMac();

    // The height of the window's content, without the menu bar.
    int contentHeight() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void bodyResized(const QSize& size) override;

private:
    // A new last row of List with its cells aligned as its columns are.
    int addListRow(const QString& filename);
    void placeControls();
    void moveFromQueue();
    void moveToQueue();

    struct Placement {
        QWidget* control;
        QRect rect;
        int anchors;
    };
    std::vector<Placement> placements_;
};
