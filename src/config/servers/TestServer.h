#pragma once
#include "platform/SingleWindow.h"
#include "platform/Window.h"

class TestServer : public platform::Window, public platform::SingleWindow<TestServer> {
    Q_OBJECT
public:
    TestServer();
};
