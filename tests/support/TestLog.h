#pragma once

#include "core/ActivityLog.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Installs an activity log in a temporary folder for as long as it lives and reads back its
// lines (the text after " - "). Whatever log was installed before comes back when it goes, also
// when a failed assertion leaves the test early.
class TestLog {
public:
    TestLog() : Previous(InstalledActivityLog()) {
        Log.open(path());
        InstallActivityLog(&Log);
    }
    ~TestLog() { InstallActivityLog(Previous); }
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    QString path() const { return Dir.filePath(QStringLiteral("log.txt")); }
    ActivityLog& log() { return Log; }
    qint64 bytes() const { return QFile(path()).size(); }

    QStringList texts() const {
        QFile file(path());
        QStringList out;
        if (!file.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const int at = line.indexOf(" - ");
            if (at >= 0)
                out.append(QString::fromLocal8Bit(line.mid(at + 3)).trimmed());
        }
        return out;
    }
    int count(const QString& prefix) const {
        int n = 0;
        for (const QString& text : texts())
            n += text.startsWith(prefix) ? 1 : 0;
        return n;
    }
    bool contains(const QString& part) const {
        for (const QString& text : texts())
            if (text.contains(part))
                return true;
        return false;
    }

private:
    QTemporaryDir Dir;
    ActivityLog* Previous;
    ActivityLog Log;
};
