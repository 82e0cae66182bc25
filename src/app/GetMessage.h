#pragma once
#include "platform/HttpClient.h"
#include "platform/SingleWindow.h"

#include <QWidget>

// The maker's message: fetched once per run, shown when it is new.
class GetMessage : public QWidget, public platform::SingleWindow<GetMessage> {
    Q_OBJECT
public:
    GetMessage();

    bool GetMsgAgain = false;
    platform::HttpClient Web;
};
