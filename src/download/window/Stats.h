#pragma once
#include "db/Database.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QLabel;

// A small window of labels with the figures of the current download run.
// It computes nothing: it copies the download window's figures when it
// opens, and the download window writes them while it is open.
class Stats : public platform::Window, public platform::SingleWindow<Stats> {
    Q_OBJECT
public:
    Stats();
    ~Stats() override;

    // The Stats window when it is open; never makes one.
    static Stats* openWindow();

    void Event_Open();
    void Event_Close();
    void Event_Activate() override;
    void Event_Deactivate() override;

    QLabel* stOverAllSpeed;
    QLabel* stOverAllPeak;
    QLabel* stOverAllMB;
    QLabel* stTimeLeft;
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* StaticText3;
    QLabel* StaticText4;
    QLabel* stExpectedMB;
    QLabel* StaticText6;
    QLabel* stCompletedMB;
    QLabel* StaticText8;
    QLabel* stElapsedTime;
    QLabel* StaticText10;
    QLabel* stRecentSpeed;
    QLabel* StaticText7;

    db::Database db;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool closed_ = false;
};
