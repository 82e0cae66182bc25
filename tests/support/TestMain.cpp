#include "support/Recorders.h"

#include "platform/Fonts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {
QTemporaryDir* g_home = nullptr;
}

DialogRecorder& dialogs()
{
    static DialogRecorder r;
    return r;
}

DesktopRecorder& desktop()
{
    static DesktopRecorder r;
    return r;
}

QString testHome() { return g_home ? g_home->path() : QString(); }

bool DesktopRecorder::moveToTrash(const QString& path)
{
    const QString trash = testHome() + QStringLiteral("/.local/share/Trash/files");
    QDir().mkpath(trash);
    const QString target = trash + QStringLiteral("/") + QFileInfo(path).fileName();
    QFile::remove(target);
    if (!QFile::rename(path, target))
        return false;
    trashed << path;
    return true;
}

// Every test process gets its own home, data folder and database, the
// offscreen platform, and recorders in place of message boxes and desktop.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    g_home = &home;
    const QByteArray h = home.path().toUtf8();
    qputenv("HOME", h);
    qputenv("XDG_DATA_HOME", h + "/.local/share");
    qputenv("XDG_CONFIG_HOME", h + "/.config");
    qputenv("XDG_CACHE_HOME", h + "/.cache");
    QDir().mkpath(home.path() + QStringLiteral("/.local/share"));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::Fonts::install();
    platform::Dialogs::setHandler(&dialogs());
    platform::Desktop::setHandler(&desktop());
    const int rc = RUN_ALL_TESTS();
    g_home = nullptr;
    return rc;
}
