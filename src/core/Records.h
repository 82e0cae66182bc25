#pragma once
#include <QString>
#include <QStringList>

#include <deque>
#include <memory>
#include <vector>

// Plain records carried between subsystems; shared by reference, so a
// change through one holder is seen through the others.

struct Part {
    virtual ~Part() = default;
    QString MessageID;
    qint64 Number = 0;
    QString Filename;
    double Bytes = 0;
    QStringList aGroups;
    qint64 iGroups = 0;
    std::vector<qint64> Errors;  // the download connections (by index) that failed it
    std::vector<qint64> NotFound;  // those of them whose server said the article does not exist
};

struct Part2 : Part {
    QStringList ServerErrors;
    QString Stamp;
    bool Found = false;
    bool Missing = false;
};

using PartPtr = std::shared_ptr<Part>;
using Part2Ptr = std::shared_ptr<Part2>;
// Front insert, take from the end.
using PartStack = std::deque<PartPtr>;

struct NewsServer {
    qint64 ID = 0;
    QString Name;
    QString URL;
    qint64 Port = 0;
    QString Username;
    QString Password;
    QString State = QStringLiteral("Created");
    bool SetGroup = false;
    PartStack aStack;
    bool Active = false;
    bool Connected = false;
    bool Stalled = false;
    qint64 SSL = 0;
};

using NewsServerPtr = std::shared_ptr<NewsServer>;

struct NZBParseRecord {
    QString Filename;
    qint64 TotalParts = 0;
    QString Ext;
    qint64 TotalBytes = 0;
    QString Groups;
    QString Parts;
    qint64 TheOrder = 0;
    QString Subject;
};

using NZBParseRecordPtr = std::shared_ptr<NZBParseRecord>;
