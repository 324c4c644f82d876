#pragma once

#include "ModemScript.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <array>

// A Hayes-compatible modem as seen from its serial line: commands in, result codes out, the far
// end played from a script. It knows the commands a dialler sends (Z, E, V, Q, X, H, O, S
// registers, D with T/P, W, "," pauses, "#", "*", ";" and "@"), the "+++" escape with its guard
// time, and it hangs up when the line is closed (the only way a pseudo-terminal drops DTR).
// Every command line it receives is reported through logLine, as received.
class HayesModem : public QObject {
    Q_OBJECT
public:
    struct Options {
        int msPerPauseSecond = 1000; // real time for one second of S8 (the "," pause)
        int guardMs = 1000;          // the escape's guard time
        bool mute = false;           // never answers anything
        bool garbage = false;        // answers every command with noise
        QByteArray profile;     // stored profile: commands (e.g. "V0", "Q1") every reset applies
        bool pulseOnly = false; // the exchange hears only pulse dialling
    };

    enum class Mode { Command, Dialling, Online, OnlineCommand };

    HayesModem(ModemScript script, Options options, QObject* parent = nullptr);

    void receive(const QByteArray& bytes);
    // Every holder of the line closed it: the call is dropped, as on a DTR drop.
    void lineClosed();
    // The far end hangs up.
    void remoteHangUp();

    Mode mode() const { return State; }
    // How long the modem waits before it hangs up once the far end's carrier is gone (S10, in
    // tenths of a second).
    int carrierLossMs() const { return Registers[10] * 100; }

Q_SIGNALS:
    void send(const QByteArray& bytes);
    void logLine(const QString& line);
    // A call came up (CONNECT) or went down (hang-up, line closed, far end gone).
    void callChanged(bool up);
    // Bytes of the call from the caller, for the far end.
    void data(const QByteArray& bytes);

private:
    static constexpr qsizetype MaxLine = 256;

    void reset();
    void setMode(Mode mode);
    void commandByte(char c);
    void dataBytes(const QByteArray& bytes);
    void runLine(const QByteArray& line);
    // Runs the commands after "AT"; false on one it does not know.
    bool runCommands(const QByteArray& body, bool& dialled);
    void startDial(const QByteArray& dialString);
    void dialFinished();
    void endCall(const char* result);
    void result(const char* verbose, int numeric);
    void resultText(const QByteArray& verbose, int numeric);

    ModemScript Script;
    Options Opts;
    Mode State = Mode::Command;
    QByteArray Line;
    bool Overflow = false;
    QByteArray LastCommand;
    bool Echo = true;
    bool Verbose = true;
    bool Quiet = false;
    int XLevel = 4;
    bool PulseDefault = false; // set by P, cleared by T
    bool PulseDial = false;    // how the dial under way was dialled
    bool ApplyingProfile = false;
    std::array<int, 256> Registers{};
    ModemOutcome Pending;
    bool StayInCommandMode = false;
    QTimer DialTimer;
    QTimer GuardTimer;
    QElapsedTimer SinceData;
    int Pluses = 0;
};
