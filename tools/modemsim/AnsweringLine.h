#pragma once

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

// The far end's modem line of a call: a pseudo-terminal whose other side is the standard input
// of the answering program (the provider's pppd), started when the call connects. The caller's
// bytes go there and its answers come back. When the call ends the line is hung up (its master
// closed, which the answering program sees as a lost carrier) and the program is ended if it
// does not end by itself. When the program ends by itself, the far end has hung up.
class AnsweringLine : public QObject {
    Q_OBJECT
public:
    // `command` is run with /bin/sh; its output goes to `logPath` (appended) when given.
    AnsweringLine(QString command, QString logPath, QObject* parent = nullptr);
    ~AnsweringLine() override;

    bool answer(QString* error);
    void send(const QByteArray& bytes);
    void hangUp();
    bool active() const { return Master >= 0; }

Q_SIGNALS:
    void received(const QByteArray& bytes);
    // The answering program ended while the call was up.
    void farEndGone();

private:
    void readMaster();
    void closeMaster();
    void endProgram(std::unique_ptr<QProcess> program);

    QString Command;
    QString LogPath;
    int Master = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::unique_ptr<QProcess> Program;
};
