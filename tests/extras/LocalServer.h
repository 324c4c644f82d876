#pragma once

#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

#include <QStringList>
#include <memory>

// One of the development server's Python helpers (the HTTP server, the mail relay) on an
// ephemeral loopback port. Debian's own Python runs them: it is the one with aiosmtpd.
class LocalServer {
public:
    LocalServer(const QString& script, const QStringList& args) {
        Process = std::make_unique<DevServerProcess>(
            QStringLiteral(NIRVO_SYSTEM_PYTHON),
            QStringList{TestPaths::sourceDir() + QStringLiteral("/tools/devserver/") + script} +
                args);
        if (Process->started() && Process->waitLine(QStringLiteral("listening ")))
            Port = quint16(Process->line(QStringLiteral("listening ")).section(' ', 1).toUInt());
    }
    quint16 port() const { return Port; }
    DevServerProcess& output() { return *Process; }

private:
    std::unique_ptr<DevServerProcess> Process;
    quint16 Port = 0;
};
