#include "core/ActivityLog.h"

#include <QDateTime>
#include <QFileInfo>
#include <QLocale>
#include <atomic>
#include <cstdio>

QString ActivityLog::previousRunPath(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString base = suffix.isEmpty() ? path : path.left(path.size() - suffix.size() - 1);
    return base + QStringLiteral(".old") +
           (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
}

bool ActivityLog::open(const QString& path, QString* error) {
    QMutexLocker lock(&LogLock);
    if (LogFile.isOpen())
        LogFile.close();
    // Each run starts a fresh log, but the last run's stays beside it: after a crash it is the one
    // that tells what happened. rename() replaces the older copy in one step.
    if (QFileInfo(path).size() > 0)
        std::rename(QFile::encodeName(path).constData(),
                    QFile::encodeName(previousRunPath(path)).constData());
    LogFile.setFileName(path);
    if (!LogFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = LogFile.errorString();
        return false;
    }
    return true;
}

bool ActivityLog::isOpen() const {
    QMutexLocker lock(&LogLock);
    return LogFile.isOpen();
}

QString ActivityLog::path() const {
    QMutexLocker lock(&LogLock);
    return LogFile.fileName();
}

QString ActivityLog::formatLine(const QDateTime& when, const QString& text) {
    const QLocale locale;
    return locale.toString(when.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(when.time(), QLocale::LongFormat) + QStringLiteral(" - ") + text +
           QStringLiteral("\r\n");
}

void ActivityLog::write(const QString& text) {
    // The time is taken under the lock: taken before it, a writer that waited could stamp its
    // line earlier than the line written just before it.
    QMutexLocker lock(&LogLock);
    if (!LogFile.isOpen())
        return;
    const QDateTime now = Clock ? Clock() : QDateTime::currentDateTime();
    LogFile.write(formatLine(now, text).toLocal8Bit());
    LogFile.flush();
}

namespace {
std::atomic<ActivityLog*> installedLog{nullptr};
}

void InstallActivityLog(ActivityLog* log) {
    installedLog.store(log);
}

ActivityLog* InstalledActivityLog() {
    return installedLog.load();
}

void WriteLog(const QString& text) {
    if (ActivityLog* log = installedLog.load())
        log->write(text);
}
