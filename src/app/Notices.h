/*
 * Declares four single-instance notice windows, each built on platform::Window and on
 * platform::SingleWindow of its own type, with its controls held as public pointer members. Every
 * one overrides Event_Activate and Event_Deactivate to call RefreshDownloader, so the download
 * window is redrawn whenever a notice comes to the front or goes behind. About, FilenameProblem
 * and FolderTotals add Event_Open. FilenameProblem adds actions for its two buttons, and
 * FolderTotals adds a static FigureLine formatter and its own bodyResized handling.
 */
#pragma once
// The application's small notice windows.
#include "platform/HttpClient.h"
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;

// Redraws the download window when it is open; the notices do this as
// they come to the front or go behind.
void RefreshDownloader();

class About : public platform::Window, public platform::SingleWindow<About> {
    Q_OBJECT
public:
    About();
    void Event_Open();
    QLabel* StaticText5;
    QLabel* StaticText3;
    QLabel* StaticText4;
    QLabel* StaticText2;
    QLabel* stVersion;

protected:
    void Event_Activate() override { RefreshDownloader(); }
    void Event_Deactivate() override { RefreshDownloader(); }
};

class Compacting : public platform::Window, public platform::SingleWindow<Compacting> {
    Q_OBJECT
public:
    Compacting();
    QLabel* StaticText1;

protected:
    void Event_Activate() override { RefreshDownloader(); }
    void Event_Deactivate() override { RefreshDownloader(); }
};

class FilenameProblem : public platform::Window, public platform::SingleWindow<FilenameProblem> {
    Q_OBJECT
public:
    FilenameProblem();
    void pbOpen_Action();
    void pbMoreInfo_Action();
    void Event_Open();
    QLabel* StaticText1;
    QPushButton* pbMoreInfo;
    QPushButton* pbOpen;

protected:
    void Event_Activate() override { RefreshDownloader(); }
    void Event_Deactivate() override { RefreshDownloader(); }
};

class FolderTotals : public platform::Window, public platform::SingleWindow<FolderTotals> {
    Q_OBJECT
public:
    FolderTotals();
    void Event_Open();
    // "1,234 files totaling 5mb."
    static QString FigureLine(qint64 count, double bytes);
    QLabel* StaticText1;
    QLabel* StaticText2;
    QLabel* stParts;
    QLabel* stDownloads;
    QLabel* StaticText3;

protected:
    void Event_Activate() override { RefreshDownloader(); }
    void Event_Deactivate() override { RefreshDownloader(); }
    void bodyResized(const QSize& size) override;
};
