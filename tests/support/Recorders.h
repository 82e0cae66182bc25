#pragma once
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Captures every modal message instead of showing it; okCancel answers come
// from a script (OK when the script is empty). Folder choosers are recorded
// too and answered from their own script (cancelled when it is empty).
class DialogRecorder : public platform::DialogHandler {
public:
    void message(const QString& text, const QString& title) override
    {
        messages << text;
        titles << title;
    }
    bool okCancel(const QString& text, const QString& title) override
    {
        messages << text;
        titles << title;
        if (answers.empty())
            return true;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool cautionOkCancel(const QString& text, const QString& title) override
    {
        cautions << text;
        return okCancel(text, title);
    }
    QString chooseFolder(const QString& title, const QString& start, const QString& accept) override
    {
        folderTitles << title;
        folderStarts << start;
        folderAccepts << accept;
        if (chosenFolders.empty())
            return QString();
        const QString chosen = chosenFolders.front();
        chosenFolders.pop_front();
        return chosen;
    }
    void clear()
    {
        messages.clear();
        titles.clear();
        answers.clear();
        cautions.clear();
        folderTitles.clear();
        folderStarts.clear();
        folderAccepts.clear();
        chosenFolders.clear();
    }
    QStringList messages;
    QStringList titles;
    std::deque<bool> answers;
    QStringList cautions;  // the questions asked with the caution icon
    QStringList folderTitles, folderStarts, folderAccepts;
    std::deque<QString> chosenFolders;  // empty text: the user cancels
};

// Records desktop calls instead of making them. Trash really moves the
// item into the test's own trash folder.
class DesktopRecorder : public platform::DesktopHandler {
public:
    bool openUrl(const QString& url) override
    {
        urls << url;
        return true;
    }
    bool openFolder(const QString& path) override
    {
        folders << path;
        return true;
    }
    bool openFile(const QString& path) override
    {
        files << path;
        return !refuseFiles;
    }
    // Kept so a test can play the opener that finds no application later.
    bool openFileReporting(const QString& path, std::function<void()> failed) override
    {
        laterFailures.push_back(std::move(failed));
        return openFile(path);
    }
    void beep() override { ++beeps; }
    bool moveToTrash(const QString& path) override;
    void clear()
    {
        urls.clear();
        folders.clear();
        files.clear();
        trashed.clear();
        beeps = 0;
        refuseFiles = false;
        laterFailures.clear();
    }
    QStringList urls, folders, files, trashed;
    int beeps = 0;
    bool refuseFiles = false;
    std::vector<std::function<void()>> laterFailures;
};

// Records every GET instead of sending it. A request to a host that is not
// loopback fails the test: the suite sends nothing beyond this machine. With
// `network` set, loopback requests really go to the loopback server.
class WebRecorder : public platform::HttpHandler {
public:
    void get(platform::HttpClient& client, const QString& url) override;
    // Answers every request still open with the same page.
    void answerAll(const QByteArray& content, int status = 200);
    void clear()
    {
        urls.clear();
        open.clear();
        network = false;
    }
    QStringList urls;
    bool network = false;

private:
    struct Request {
        QPointer<platform::HttpClient> client;
        QString url;
    };
    QList<Request> open;
};

// The recorders every test starts with, empty.
DialogRecorder& dialogs();
DesktopRecorder& desktop();
WebRecorder& web();
// Takes the requests a program held to loopback refused (this process's
// and those of the programs it started) since the last call.
QStringList takeRefusedRequests();
// The fresh home folder of the running test.
QString testHome();
