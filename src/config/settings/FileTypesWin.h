#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

#include <QRect>
#include <vector>

class EditFieldMenu;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The editor of the FileTypes table, by which the import recognises file
// names in subjects: one type at a time, by name, extension and note.
class FileTypesWin : public platform::Window, public platform::SingleWindow<FileTypesWin> {
    Q_OBJECT
public:
    // Where a list row keeps its type's ID, as decimal text.
    static constexpr int IdRole = Qt::UserRole + 99;

    FileTypesWin();

    void LoadTypes();
    void LoadRecord();
    void AdjustForMac();

    void Event_Open();
    void TypesList_Change();
    void pbSaveChanges_Action();
    void pbCancel_Action() { LoadRecord(); }
    void pbMakeNewType_Action();
    void pbDelete_Action();
    void pbWhat_Action();
    void pbHelp_Action();

    QTreeWidget* TypesList = nullptr;
    QLineEdit* efName = nullptr;
    QLineEdit* efExt = nullptr;
    QPushButton* pbWhat = nullptr;
    QLineEdit* efNote = nullptr;
    QPushButton* pbDelete = nullptr;
    QPushButton* pbMakeNewType = nullptr;
    QPushButton* pbHelp = nullptr;
    QPushButton* pbCancel = nullptr;
    QPushButton* pbSaveChanges = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label1 = nullptr;

    EditFieldMenu* contextMenu = nullptr;
    bool TextLoading = false;
    db::Database db;

protected:
    void Event_Activate() override;
    void Event_Deactivate() override;
    void bodyResized(const QSize& size) override;

private:
    QTreeWidgetItem* selectedRow() const;
    void fieldChanged();
    void selectRow(QTreeWidgetItem* item);

    bool removing_ = false;  // a row is being taken out of the list
    // Every control but the list keeps its distance to the right edge.
    std::vector<std::pair<QWidget*, QRect>> rightAnchored_;
};
