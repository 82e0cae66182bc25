#include "download/window/Downloader.h"

#include "core/Code.h"

Downloader::Downloader()
{
    setWindowTitle(QStringLiteral("Downloader"));
    setGeometry(5, 49, 623, 172);
    Code::DownloaderOpen = true;
}

Downloader::~Downloader() { Code::DownloaderOpen = false; }

void Downloader::Refresh() { repaint(); }
