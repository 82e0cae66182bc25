// Handlers of the download window that are wired to the form but not yet
// built: they do nothing for now.

#include "download/window/Downloader.h"

void Downloader::tTime_Action() {}
void Downloader::UpdateStats(int) {}
void Downloader::ShowSavedFigures() {}
void Downloader::ShowStartFigures() {}
