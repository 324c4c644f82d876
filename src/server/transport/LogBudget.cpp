/*
 * Rations log lines per time window under one mutex: each write opens a new window once the old
 * one has run out, and the count of lines left out is written when a window closes or the budget
 * is destroyed.
 */
#include "server/transport/LogBudget.h"

#include "core/ActivityLog.h"

LogBudget::~LogBudget() {
    QMutexLocker lock(&Lock);
    reportSuppressed();
}

void LogBudget::reportSuppressed() {
    if (Suppressed > 0)
        WriteLog(QStringLiteral("%1 log lines from the network were left out.").arg(Suppressed));
    Suppressed = 0;
}

void LogBudget::write(const QString& line) {
    QMutexLocker lock(&Lock);
    const quint32 now = Time.tickCount();
    if (!Started || TimeSource::elapsed(WindowStart, now) >= WindowMs) {
        reportSuppressed();
        Started = true;
        WindowStart = now;
        Used = 0;
    }
    if (Used < Lines) {
        WriteLog(line);
    } else {
        if (Used == Lines)
            WriteLog(QStringLiteral("Too many log lines from the network: some are left out for a "
                                    "while."));
        ++Suppressed;
    }
    // Used stops one past Lines, so the "too many" notice is written only once per window.
    if (Used <= Lines)
        ++Used;
}
