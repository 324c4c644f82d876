#pragma once

#include "core/AppNotice.h"
#include "server/records/PhoneNumber.h"
#include "settings/LiveSettings.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class AppMessenger;
class LineState;
class Registry;
class ServerExchange;
class TimeSource;
struct Msg_Header_Type;

// The client's presence at the server: client up when the internet connection is made, client
// alive every ten minutes while present, client down before it is dropped, and the notices that
// tell the user when the server stops or starts answering.
//
// Exchanges never overlap: each has a connection of its own and waits for its answer before the
// next starts. An alive tick that falls due while another exchange is under way is held back and
// sent once that exchange is over. Client up and client down do not wait: they abandon whatever
// is under way (its answer no longer matters once the client announces itself anew or leaves).
class ServerPresence : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 AliveIntervalMs = 600000;
    static constexpr qint64 ClientUpTimeoutMs = 10000;
    static constexpr qint64 AliveTimeoutMs = 10000;
    static constexpr qint64 ClientDownTimeoutMs = 5000;
    static constexpr quint16 PresencePort = 2710;

    enum class State { Off, Present, Lost };
    // What became of a client up: sent (the answer comes later), or not sent because the
    // server refused or did not answer in time ("Unable to connect" was shown), or because
    // this machine has no network path to it at all (nothing shown; the caller says so).
    enum class ClientUpResult { Sent, NotSent, NoNetwork };

    struct Collaborators {
        Registry& registry;
        AppMessenger& messenger;
        AppNoticeFactory& notices;
        const TimeSource& time;
        // Where ServerUp lives for the whole run; the tray follows its serverUpChanged.
        LineState& line;
        // The live settings as they are now (ServerAddress, ServerPhone, Follow_Me_Hangup).
        std::function<LiveSettings()> settings;
        // The server told the number to forward calls to.
        std::function<void(const Phone_Number_Type&)> applyServerPhone;
        // The Properties dialog, modally, on its Server page.
        std::function<void()> editServerAddress;
    };

    explicit ServerPresence(Collaborators collaborators, QObject* parent = nullptr);
    ~ServerPresence() override;

    void setPort(quint16 port) { Port = port; }

    // `callerReportsNoNetwork`: the manual connection tells the user itself when there is no
    // network at all; otherwise that shows "Unable to connect" like any other failure.
    ClientUpResult Send_Client_Up(bool callerReportsNoNetwork = false);
    void Send_Client_Down();
    // The internet connection is going or gone without a client down (the server was not up):
    // no alive message goes any more, no exchange is awaited, no notice stays up.
    void stopPresence();
    void AliveTimerTimer();
    void SetServerUp(bool up);
    void MarkServerUp() { SetServerUp(true); }
    bool ServerUp() const;

    // Read by CheckRegistered before each connect.
    void setLastId(qint32 lastId) { LastId = lastId; }

    qint32 UserId = 0;
    qint32 LastId = 0;
    Phone_Number_Type OwnPhone;

    State state() const;
    bool aliveTimerActive() const { return AliveTimer.isActive(); }
    const QTimer& aliveTimer() const { return AliveTimer; }
    AppNotice& serverDownNotice() { return *ServerDownNotice; }
    AppNotice& serverUpNotice() { return *ServerUpNotice; }

    // Addresses that count as not entered: anything but four parts of 1 to 3 digits, each at
    // most 255.
    static bool IsServerAddressMissing(const QString& address);
    // The forwarding number sent in the client up: the setting's, or the server's number in the
    // user's own area when the setting has no area code.
    static Phone_Number_Type ClientUpServerPhone(const Phone_Number_Type& setting,
                                                 const Phone_Number_Type& own);

Q_SIGNALS:
    // The server accepted the client: hide the connection dialog, show the main window.
    void accepted();
    // Status 4: a beep and nothing else.
    void beepWanted();

private:
    void ClientSocketRead(const Msg_Header_Type& header, const QByteArray& record);
    void HandleClientUpResponse(const QByteArray& record);
    void HandleAliveResponse();
    void clientUpUnanswered();
    void accept();
    void runHeldTick();
    QString Address;

    Collaborators C;
    quint16 Port = PresencePort;
    std::unique_ptr<ServerExchange> ClientSocket;
    QTimer AliveTimer;
    std::unique_ptr<AppNotice> ServerDownNotice;
    std::unique_ptr<AppNotice> ServerUpNotice;
    bool TickHeld = false;
    // The answer the exchange under way waits for; 0 when none.
    quint8 Awaited = 0;
};
