#pragma once

#include "settings/LiveSettings.h"

#include <QObject>
#include <QString>
#include <functional>

class AppMessenger;
class CommandSwitch;
class FollowMe;
class LinePresence;
class LineState;
class LineView;
class Registry;
class TRAS;
class TimeSource;

// The two user-level sequences of the telephone line. Connect: registration check, forwarding
// the home line, the internet dial, announcing the client. Disconnect: signing off, hanging up,
// cancelling the forwarding. It also answers the dial-up component's events.
class LineSequences : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        TRAS& ras;
        FollowMe& followMe;
        LineState& state;
        LineView& view;
        CommandSwitch& commands;
        Registry& registry;
        AppMessenger& messenger;
        LinePresence& presence;
        const TimeSource& time;
    };
    explicit LineSequences(Collaborators c, QObject* parent = nullptr);

    // The number to dial with the user's own area code taken off its front: an access number in
    // the user's area is dialled without it. The area code counts with its first three characters,
    // as the user's phone record keeps them.
    static QString StripOwnAreaCode(const QString& phoneNumber, const QString& ownAreaCode);

    // OKBtn of the connection dialog, with the entry chosen in it (empty when there is none).
    void Connect(const QString& entry);
    void StartConnect(const QString& entry);
    void DialInternet(const QString& entry);
    // ManualBtn: the guide to going online by hand.
    void ManualConnect();
    // Cancel in the connecting window.
    void ConnectingCancel();

    // What the caller of a disconnect does once it is done.
    enum class Then { Stay, Exit };

    // Asks `question` (or shows the manual guide after a manual connection) and disconnects;
    // false when the user declined, the disconnect was refused, or it has to wait for the
    // forwarding dial or the disconnect under way to end. In that last case the disconnect
    // runs as soon as that dial ends, and with Then::Exit exitAfterDisconnect() follows it.
    bool ConfirmDisconnect(const QString& question, Then then = Then::Stay);
    // False when refused because a voice message is being received, or when it has to wait (see
    // ConfirmDisconnect).
    bool DisconnectAll();
    // A connect under way (forwarding or the internet dial) or a disconnect.
    bool Busy() const { return Now != Phase::Idle; }
    LineState& state() const { return C.state; }
    const TimeSource& clock() const { return C.time; }
    // Whether the internet call (or any dial) has got past opening the port.
    bool InternetConnected() const;
    QString ExitQuestion() const;

    // The main window's "Divert Calls" and "Undivert Calls".
    void DivertMenu();
    void UndivertMenu();

    void RAS1StateChanged();
    void RAS1Connect();
    void RAS1Disconnect();
    void RAS1AboutToOpenPort();
    void RAS1CallBack();

Q_SIGNALS:
    // An Exit that had to wait for a dial is through its disconnect: the program may end.
    void exitAfterDisconnect();

private:
    enum class Phase { Idle, Forwarding, Dialling, Disconnecting };

    // Whether the disconnect has to wait for a dial under way; notes what was asked if so.
    bool deferred(Then then);
    bool disconnect(Then then, bool stopsConnect = false);
    void endOfDeferred();

    Collaborators C;
    Phase Now = Phase::Idle;
    bool StopWanted = false;
    bool ExitWanted = false;
    bool ExitBySelf = false; // the disconnect under way was asked for by an Exit
    quint64 Attempt = 0;     // counts connects and disconnects, to notice one within a modal wait
};
