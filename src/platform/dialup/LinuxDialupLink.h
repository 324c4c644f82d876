#pragma once

#include "platform/dialup/DialupLink.h"
#include "platform/dialup/LinuxDialupDirectory.h"
#include "platform/dialup/PeerFile.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>
#include <optional>

class CredentialStore;
class ModemPort;
class TimeSource;

// Dial-up on Linux. The adapter dials with AT commands itself on the entry's modem (states 0 to
// 3: opening the port, port opened, dialling, answered; the modem's result codes become dial-up
// errors), and once the far end has answered it runs pppd on that line for the IP link (states
// 4, 5, 14, 18 and 8192 from pppd's output, each line of which goes to the activity log; its exit
// status becomes a dial-up error whose text says what pppd meant and, where known, what fixes
// it). A dial that
// never connects, like the exchange's forwarding codes, never starts pppd.
//
// After a failure the call stays held, in its error state, with the port closed and pppd gone,
// until hangUp(): as the connection dialog expects of a failed dial.
class LinuxDialupLink : public DialupLink {
    Q_OBJECT
public:
    // Nominal durations (through the time source).
    static constexpr int CommandTimeoutMs = 3000;
    static constexpr int DialTimeoutMs = 90000;
    // How long DTR stays low after the port is closed before anything talks to the modem again,
    // so the modem sees the drop and hangs up; hangUp() returns after it.
    static constexpr int DtrDropMs = 500;
    // The time pppd gets to end its link before it is killed.
    static constexpr int PppdStopMs = 5000;

    LinuxDialupLink(LinuxDialupDirectory directory, CredentialStore& credentials,
                    const TimeSource& time, QObject* parent = nullptr);
    ~LinuxDialupLink() override;

    bool available() const override;
    int readEntryPhoneNumber(const QString& entry, QString& phoneNumber) override;
    int readDialParams(const QString& entry, DialParams& params) override;
    int storeDialParams(const QString& entry, const DialParams& params) override;
    int dial(const QString& entry, const QString& phoneNumber, const QString& userName,
             const QString& password) override;
    void hangUp() override;
    bool inCall() const override { return Holding; }
    QString errorText(int code) const override;
    QString entryDeviceType(const QString& entry) const override;
    QString entryDevice(const QString& entry) const override;

    // The peer file of an entry, read as the adapter reads it; nullopt for no such entry.
    std::optional<PeerFile> readPeer(const QString& entry) const;
    // pppd's output so far in this call, for the log (bounded).
    QStringList pppdOutput() const { return PppdLines; }
    // The options file named on pppd's command line for the running link (empty when none). The
    // file itself, which holds the password, goes as soon as pppd has read it.
    QString optionsPath() const { return OptionsPath; }

private:
    enum class Phase { Idle, Setup, Dialling, Link, Online, Failed, HangingUp };

    void openPort();
    void openPortNow();
    void sendNext();
    void onModemLine(const QByteArray& line);
    void onTimeout();
    void startPppd();
    void onPppdOutput();
    void onPppdFinished(int exitCode, QProcess::ExitStatus status);
    // Reports a state; false when a listener hung up or dialled again meanwhile.
    bool report(int state, int error = 0);
    void fail(int error);
    void release();
    void stopPppd();
    void keepPppdLine(const QString& line);
    void startWatcher();
    void stopWatcher();
    QString baseErrorText(int code) const;

    LinuxDialupDirectory Directory;
    CredentialStore& Credentials;
    const TimeSource& Time;

    Phase Now = Phase::Idle;
    bool Holding = false;
    quint64 Generation = 0;
    int LastState = 0;
    PeerFile Peer;
    QString Entry;
    QString Number;
    QString UserName;
    QString Password;
    QStringList SetupLeft;
    QByteArray LastSent;
    bool SentReset = false;
    std::unique_ptr<ModemPort> Port;
    std::unique_ptr<QProcess> Pppd;
    // Ends pppd should this program end without doing so (killed, crashed): pppd runs setuid and
    // takes no signal of its parent's death, and would keep the call (and the bill) running.
    std::unique_ptr<QProcess> Watcher;
    std::unique_ptr<QTemporaryDir> OptionsDir;
    QString OptionsPath;
    QByteArray PppdPending;
    QStringList PppdLines;
    int PppdLogged = 0;
    // The error the last call failed with when pppd told why, and its explanation.
    int FailureCode = 0;
    QString FailureDetail;
    QTimer Timeout;
    bool Dropped = false;
    quint32 DroppedAt = 0;
};
