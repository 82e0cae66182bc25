/*
 * Decides whether a request may leave this machine. The decision comes from the environment
 * variable alone: when it is unset, everything is allowed. When it is set, only loopback hosts
 * pass, and each refusal is logged with qWarning and appended to the file the variable names.
 */
#include "platform/Outside.h"

#include <QFile>
#include <QHostAddress>

namespace platform::Outside {
namespace {

constexpr char kVariable[] = "QUORVANE_LOOPBACK_ONLY";

}  // namespace

bool isLoopback(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Only a written address: a name would be looked up first.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool loopbackOnly() { return qEnvironmentVariableIsSet(kVariable); }

bool mayReach(const QString& host, const QString& what)
{
    if (!loopbackOnly() || isLoopback(host))
        return true;
    qWarning("Refused a request beyond this machine: %s", qPrintable(what));
    QFile note(qEnvironmentVariable(kVariable));
    // An empty variable names no file, and the refusal is only logged.
    if (!note.fileName().isEmpty() && note.open(QIODevice::Append | QIODevice::Text))
        note.write(what.toUtf8() + '\n');
    return false;
}

}  // namespace platform::Outside
