#pragma once

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QString>
#include <functional>

// The activity log dat/log.txt: one line per call, "<short date> <long time> - <text>" + CR LF,
// flushed before the call returns. Any thread may write; the lock keeps lines whole and in call
// order.
class ActivityLog {
public:
    ActivityLog() = default;
    // `clock` gives the time a line is stamped with (tests pass their own).
    explicit ActivityLog(std::function<QDateTime()> clock) : Clock(std::move(clock)) {}
    ActivityLog(const ActivityLog&) = delete;
    ActivityLog& operator=(const ActivityLog&) = delete;

    // Starts the file afresh (or creates it), keeping the previous run's log under
    // previousRunPath(); false with a reason when it cannot be opened.
    bool open(const QString& path, QString* error = nullptr);
    bool isOpen() const;
    void write(const QString& text);
    QString path() const;

    // The line written for `text` at `when`, in the user's locale formats.
    static QString formatLine(const QDateTime& when, const QString& text);
    // Where the previous run's log is kept: log.txt -> log.old.txt.
    static QString previousRunPath(const QString& path);

private:
    mutable QMutex LogLock;
    QFile LogFile;
    std::function<QDateTime()> Clock;
};

// The process-wide log the program writes through. Installing nullptr turns logging off.
void InstallActivityLog(ActivityLog* log);
// The log installed now (nullptr when logging is off).
ActivityLog* InstalledActivityLog();
void WriteLog(const QString& text);
