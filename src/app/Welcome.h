#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QPushButton;
namespace platform {
class LinkLabel;
}

// The start window: the four modes and a page about each.
class Welcome : public platform::Window, public platform::SingleWindow<Welcome> {
    Q_OBJECT
public:
    Welcome();

    void bvbNZB_Action();
    void bvbRAR_Action();
    void bvbPAR_Action();
    void bvbSFV_Action();
    void Event_Open();
    void AdjustForMac() {}

    QPushButton* bvbNZB;
    QPushButton* bvbRAR;
    QPushButton* bvbPAR;
    QPushButton* bvbSFV;
    platform::LinkLabel* stNZB;
    platform::LinkLabel* stRar;
    platform::LinkLabel* stPar;
    platform::LinkLabel* stSFV;

    db::Database db;

private:
    void place();
};

// The maker's web site and its pages.
QString MakerPage(const QString& path);
