#include "app/GetMessage.h"

GetMessage::GetMessage()
{
    setWindowTitle(QStringLiteral("Message"));
    resize(400, 300);
}
