#include "download/window/Downloader.h"

#include "core/Code.h"

#include <QPushButton>

Downloader::Downloader()
{
    setWindowTitle(QStringLiteral("Downloader"));
    setGeometry(5, 49, 623, 172);
    pbCheck = new QPushButton(QStringLiteral("Check"), this);
    pbCheck->setGeometry(528, 80, 62, 22);
    pbCheck->setToolTip(QStringLiteral("See if files are present on your server(s)"));
    pbStart = new QPushButton(QStringLiteral("Start"), this);
    pbStart->setGeometry(599, 80, 62, 22);
    Code::DownloaderOpen = true;
}

Downloader::~Downloader() { Code::DownloaderOpen = false; }

void Downloader::Refresh() { repaint(); }
