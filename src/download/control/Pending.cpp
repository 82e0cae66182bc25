// Handlers of the download window that are wired to the form but not yet
// built: they do nothing for now.

#include "download/window/Downloader.h"

void Downloader::pbStart_Action() {}
void Downloader::pbStop_Action() {}
void Downloader::boxOn_Action(int) {}
void Downloader::tResume_Action() {}
void Downloader::tFeed_Action() {}
void Downloader::tTime_Action() {}
void Downloader::SetResumeTime(int) {}
void Downloader::UpdateStats(int) {}
void Downloader::ShowSavedFigures() {}
