#pragma once
#include "platform/SingleWindow.h"

#include <QWidget>

class QPushButton;

// The download window: one row per connection of every active server.
class Downloader : public QWidget, public platform::SingleWindow<Downloader> {
    Q_OBJECT
public:
    Downloader();
    ~Downloader() override;
    // The whole window drawn again.
    void Refresh();

    QPushButton* pbCheck;  // opens the availability check
    QPushButton* pbStart;  // starts a download run
};
