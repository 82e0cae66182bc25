// Loading the active news servers into one connection per configured
// connection, each with its record, its per-connection entries and its row.

#include "download/window/Downloader.h"

#include "core/Code.h"
#include "core/ServerRecord.h"
#include "platform/Clock.h"
#include "platform/Guard.h"

#include <QCheckBox>
#include <QLabel>
#include <QScrollBar>

void Downloader::LoadServers()
{
    platform::guard(QStringLiteral("Downloader.LoadServers"), [&] {
        const QDateTime loadTime = platform::Clock::now();
        aServers.clear();
        ArticleBody.clear();
        aReconecting.clear();
        aLastResponse.clear();
        aMB.clear();
        aStartTicks.clear();
        aResumeTime.clear();
        aParts.clear();
        aNewsgroup.clear();
        aCallGetNext.clear();
        aReleasingStack.clear();
        aLeftRun.clear();
        iServers = -1;

        const db::Rows rows = db.query(QStringLiteral("Select * from Servers Where Active='y' Order by Name"));
        for (const db::Row& row : rows) {
            const qint64 connections = row.integer(QStringLiteral("Connections"));
            for (qint64 k = 1; k <= connections; ++k) {
                const int i = iServers + 1;
                const NewsServerPtr server = Code::NewsServerFromRow(row, Qt::CaseInsensitive);

                // The row first, so that a failure while making it leaves
                // the connection uncounted and every list in step.
                if (i > 0) {
                    makeRow(i);
                    stState[i]->setText(QStringLiteral("Ready."));
                }
                stServerName[i]->setText(server->Name + QLatin1Char('-') + QString::number(k));
                showFile(i, QStringLiteral("No file assigned."));
                stErrors[i]->setText(QString());
                stMB[i]->setText(QString());
                stSpeed[i]->setText(QString());
                boxOn[i]->setChecked(true);

                aServers.push_back(server);
                ArticleBody.emplace_back();
                aLastResponse.push_back(loadTime);
                aReconecting.push_back(false);
                aNewsgroup.emplace_back();
                aMB.push_back(0);
                aStartTicks.push_back(0);
                aCallGetNext.push_back(false);
                aReleasingStack.push_back(false);
                aLeftRun.push_back(false);
                aResumeTime.push_back(loadTime);
                // No part before the first real one, so that nothing empty
                // is ever counted, released or sent.
                aParts.push_back(nullptr);
                iServers = i;
            }
        }

        ServerRows = iServers + 1;
        // A scroll bar cannot go below its minimum; with no row it stays at 0.
        ScrollH->setMaximum(qMax(0, iServers * 20));
        ScrollH->setSingleStep(20);
        ServerRowsVisible = ServersCanvas->height() / 20;
        ScrollH->setPageStep(qMax(0, (ServerRowsVisible - 1) * 20));
        DoneLoading = true;
    });
}
