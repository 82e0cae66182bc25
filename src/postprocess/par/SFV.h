#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"
#include "platform/DropControls.h"

#include <functional>

class QPushButton;

// The SFV checker: reads an SFV list (a file name and its CRC-32 per line)
// and compares every listed file beside the list with its expected CRC.
// A file dropped on a row is compared with that row's expected value.
class SFV : public platform::Window, public platform::SingleWindow<SFV> {
    Q_OBJECT
public:
    SFV();

    QString fInput;  // the SFV list in use

    platform::FileDropList* list;
    platform::FileDropButton* pbSelectFile;
    QPushButton* pbHelp;

    // The file dialog of the Select button; empty when cancelled.
    std::function<QString()> ChooseFile;

    void AdjustForMac();
    void StartProcess();
    bool ParseSFV();
    void pbSelectFile_Action();
    void pbSelectFile_DropObject(const QStringList& files);
    // Files dropped on the list at a point of its viewport.
    void list_DropObject(const QStringList& files, const QPoint& where);
    void pbHelp_Action();

    // Red text on rows that did not match; white and pale cyan stripes.
    QColor CellTextColour(int row) const;
    static QColor CellBackColour(int row);

protected:
    void bodyResized(const QSize& size) override;

private:
    platform::EdgeLocks locks_;
};
