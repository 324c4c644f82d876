/*
 * Keeps this client marked present at the server over one ServerExchange whose answers are routed
 * by Awaited, the answer ID the exchange under way waits for. Send_Client_Up sends a client up
 * record, and an accepting answer sets ServerUp in LineState and starts the alive timer. Each
 * alive tick sends a client alive record and shows or closes the down and up notices according to
 * whether the record went out. The exchange's ended signal clears Awaited and sends any tick held
 * back while it was busy. Send_Client_Down and stopPresence both stop the timer and set ServerUp
 * false.
 */
#include "server/presence/ServerPresence.h"

#include "line/state/LineState.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/TimeSource.h"
#include "platform/registry/Registry.h"
#include "server/presence/ServerExchange.h"
#include "server/records/ClientRecords.h"
#include "server/records/ServerRecords.h"
#include "settings/ServerPhone.h"
#include "settings/SettingsKeys.h"

#include <QHostAddress>
#include <QTcpSocket>

namespace {

// Socket errors that mean this machine has no network path at all. A refused connection or a
// timeout falls to default and counts as a server problem, which Send_Client_Up reports as
// NotSent.
bool isNoNetwork(int socketError) {
    switch (QAbstractSocket::SocketError(socketError)) {
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::UnsupportedSocketOperationError:
        return true;
    default:
        return false;
    }
}

} // namespace

// ClientSocket is built from C.time, which works only because C is declared, and so initialised,
// before ClientSocket.
ServerPresence::ServerPresence(Collaborators collaborators, QObject* parent)
    : QObject(parent), C(std::move(collaborators)),
      ClientSocket(std::make_unique<ServerExchange>(
          QList<quint8>{ID_Client_Up_Response, ID_Client_Alive_Response}, C.time)) {
    // The time source turns AliveIntervalMs (600000, ten minutes) into the real interval, so the
    // period can be scaled without touching the constant.
    AliveTimer.setInterval(C.time.realMs(AliveIntervalMs));
    // Queued: a timer does not fire again while its own handler runs, and a tick's notice stays
    // up modally; the next ticks must run inside it (and close it when the server is back).
    connect(&AliveTimer, &QTimer::timeout, this, &ServerPresence::AliveTimerTimer,
            Qt::QueuedConnection);
    // Every answer goes through ClientSocketRead, which checks the header ID against Awaited
    // before anything is handled.
    connect(ClientSocket.get(), &ServerExchange::answered, this, &ServerPresence::ClientSocketRead);
    connect(ClientSocket.get(), &ServerExchange::unanswered, this, [this] {
        // Only an unanswered client up needs the user told, because an unanswered alive is judged
        // by start's result in AliveTimerTimer.
        if (Awaited == ID_Client_Up_Response)
            clientUpUnanswered();
        // The alive answer's body means nothing: only whether the record went out counts.
    });
    connect(ClientSocket.get(), &ServerExchange::ended, this, [this] {
        // Awaited is cleared before runHeldTick, so that a held tick starting now sets its own
        // Awaited on a clean slate.
        Awaited = 0;
        runHeldTick();
    });

    // Both notices are created once and kept for the object's life, so isOnScreen on the same
    // object tells later ticks whether the notice is still showing.
    ServerDownNotice = C.notices.CreateAppMessage(
        QStringLiteral("Nirvo Server Down"),
        QStringLiteral("The Nirvo Server is not responding.\r\nYou will not be able to receive "
                       "calls until the server is on line again."),
        mkNotice, mbOK);
    ServerUpNotice = C.notices.CreateAppMessage(
        QStringLiteral("Nirvo Server Up"),
        QStringLiteral("The Nirvo Server is up again. \r\nYou can receive calls from now on."),
        mkNotice, mbOK);
}

ServerPresence::~ServerPresence() = default;

bool ServerPresence::IsServerAddressMissing(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return true;
    for (const QString& part : parts) {
        // An empty part catches "1..2.3". The three-character limit keeps toInt far from overflow.
        if (part.isEmpty() || part.size() > 3)
            return true;
        for (QChar ch : part)
            if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
                return true;
        // Digits only have been checked above, so toInt cannot fail here. For example, "999" gives
        // 999, which is above 255.
        if (part.toInt() > 255)
            return true;
    }
    return false;
}

// Example: a setting of area "" with local "1234567" and an own number with area "04" gives ("04",
// "1234567").
Phone_Number_Type ServerPresence::ClientUpServerPhone(const Phone_Number_Type& setting,
                                                      const Phone_Number_Type& own) {
    if (setting.AreaCode.isEmpty())
        return Phone_Number_Type(own.AreaCode, setting.LocalNumber);
    return setting.fitted();
}

// Lost means the server was accepted once and the alive timer still runs, while the last tick
// could not reach it. Off means the timer is stopped.
ServerPresence::State ServerPresence::state() const {
    if (ServerUp())
        return State::Present;
    return AliveTimer.isActive() ? State::Lost : State::Off;
}

void ServerPresence::SetServerUp(bool up) {
    C.line.SetServerUp(up);
}

bool ServerPresence::ServerUp() const {
    return C.line.ServerUp();
}

ServerPresence::ClientUpResult ServerPresence::Send_Client_Up(bool callerReportsNoNetwork) {
    // The server counts as down from here until an accepting status reaches accept(). A refusal,
    // no answer or a failed start all leave it down.
    SetServerUp(false);

    LiveSettings settings = C.settings();
    if (IsServerAddressMissing(settings.ServerAddress)) {
        WriteLog(QStringLiteral("Server IP not registered."));
        C.messenger.ShowAppMessage(QStringLiteral("No Server IP"),
                                   QStringLiteral("you have not entered your nirvo server IP "
                                                  "address.please enter it and press OK again."),
                                   mkError, mbOK);
        if (C.editServerAddress)
            C.editServerAddress();
        // The settings are read again so that an address entered in the dialog is used for this
        // client up.
        settings = C.settings();
    }
    // Address is kept for every alive tick and for the client down.
    Address = settings.ServerAddress;

    Client_Up_Type record;
    const QString user = SettingsKeys::User;
    const bool userKey = C.registry.keyExists(user);
    const std::optional<quint32> id =
        userKey ? C.registry.readInteger(user, QStringLiteral("User_ID")) : std::nullopt;
    // When the ID cannot be read, the message is shown and the record still goes out with UserId's
    // earlier value, which starts at 0.
    if (id) {
        UserId = qint32(*id);
    } else {
        C.messenger.ShowAppMessage(QStringLiteral("Invalid client ID"),
                                   QStringLiteral("Client ID does not exist in registry!"), mkError,
                                   mbOK);
    }
    record.UserId = UserId;
    WriteLog(QStringLiteral("Client ID: %1").arg(UserId));

    const std::optional<QString> number =
        userKey ? C.registry.readString(user, QStringLiteral("Internet_Phone_Number"))
                : std::nullopt;
    const std::optional<QString> area =
        userKey ? C.registry.readString(user, QStringLiteral("Internet_Area_Code")) : std::nullopt;
    // Missing registry values become empty strings, so OwnPhone is always set, even when the
    // message below is shown.
    OwnPhone = Phone_Number_Type(area.value_or(QString()), number.value_or(QString()));
    if (!number || !area) {
        C.messenger.ShowAppMessage(
            QStringLiteral("Phone number already exists"),
            QStringLiteral("Client phone number does not exist in registry!"), mkError, mbOK);
    }
    record.Phone = Phone_Number_Type(OwnPhone.AreaCode, OwnPhone.LocalNumber);
    WriteLog(QStringLiteral("Client phone number: ") + GetDisplayNumber(OwnPhone));

    // LastId is whatever setLastId stored, which CheckRegistered does before each connect.
    record.LastId = LastId;
    record.ServerPhone = ClientUpServerPhone(LiveServerPhone(settings), OwnPhone);

    WriteLog(QStringLiteral("Sending client up message."));
    // Awaited is set before start and cleared again below when start fails, so a failed start
    // leaves no answer awaited.
    Awaited = ID_Client_Up_Response;
    if (ClientSocket->start(record, QHostAddress(Address), Port, ClientUpTimeoutMs, true))
        return ClientUpResult::Sent;
    Awaited = 0;
    if (ClientSocket->lastStartAbandoned())
        return ClientUpResult::NotSent; // a newer exchange (a client down) took over
    WriteLog(QStringLiteral("Unable to connect to server."));
    // Outcomes: no network with callerReportsNoNetwork returns NoNetwork silently. No network
    // without it shows the message and returns NoNetwork. Any other failure shows the message and
    // returns NotSent.
    const bool noNetwork = isNoNetwork(ClientSocket->lastSocketError());
    if (noNetwork && callerReportsNoNetwork)
        return ClientUpResult::NoNetwork;
    C.messenger.ShowAppMessage(QStringLiteral("Unable to connect"),
                               QStringLiteral("Unable to connect to server."), mkError, mbOK);
    return noNetwork ? ClientUpResult::NoNetwork : ClientUpResult::NotSent;
}

void ServerPresence::ClientSocketRead(const Msg_Header_Type& header, const QByteArray& record) {
    // Awaited is copied and cleared first, so each answer is handled at most once and a later
    // signal sees nothing awaited.
    const quint8 awaited = Awaited;
    Awaited = 0;
    if (header.ID != awaited) {
        // Not the answer to what was sent; the connection is closed after this.
        WriteLog(QStringLiteral("Answer of ID = %1 not awaited.").arg(unsigned(header.ID)));
        if (awaited == ID_Client_Up_Response)
            clientUpUnanswered();
        return;
    }
    if (header.ID == ID_Client_Up_Response)
        HandleClientUpResponse(record);
    else if (header.ID == ID_Client_Alive_Response)
        HandleAliveResponse();
}

// Statuses 0 and 1 accept, and 1 first applies the server's forwarding number. Statuses 2 and 3
// only tell the user and 4 only beeps, so ServerUp stays false and no alive tick is scheduled. Any
// other status is ignored.
void ServerPresence::HandleClientUpResponse(const QByteArray& bytes) {
    const Client_Up_Response_Type response = Client_Up_Response_Type::decode(bytes);
    WriteLog(QStringLiteral("Got Client up response."));
    switch (response.Status) {
    case 0:
        accept();
        break;
    case 1:
        if (C.applyServerPhone)
            C.applyServerPhone(response.ServerPhone);
        accept();
        break;
    case 2:
        C.messenger.ShowAppMessage(
            QStringLiteral("ID-Phone mismatch"),
            QStringLiteral("Your ID does not match your phone number. Please re-register."),
            mkError, mbOK);
        break;
    case 3:
        C.messenger.ShowAppMessage(QStringLiteral("Not registered"),
                                   QStringLiteral("You are not registered as a Nirvo service "
                                                  "client.please re-register."),
                                   mkNotice, mbOK);
        break;
    case 4:
        Q_EMIT beepWanted();
        break;
    default:
        break;
    }
}

void ServerPresence::clientUpUnanswered() {
    Awaited = 0;
    // As for a server that cannot be reached: the user is told, the internet call stays up and
    // Disconnect ends it; Connect is offered again after that.
    WriteLog(QStringLiteral("No answer to the client up message."));
    // Called directly from ClientSocketRead as well as from the unanswered signal, so it clears
    // Awaited and marks the server down itself.
    SetServerUp(false);
    C.messenger.ShowAppMessage(QStringLiteral("Unable to connect"),
                               QStringLiteral("Unable to connect to server."), mkError, mbOK);
}

void ServerPresence::HandleAliveResponse() {
    WriteLog(QStringLiteral("Got client alive response."));
}

// ServerUp is set before the timer starts and before accepted is emitted, so receivers of accepted
// already see state() as Present.
void ServerPresence::accept() {
    SetServerUp(true);
    AliveTimer.start();
    Q_EMIT accepted();
}

void ServerPresence::AliveTimerTimer() {
    // While an exchange such as a client up or an earlier alive is busy, the tick is only
    // remembered, and the ended signal's runHeldTick sends it.
    if (ClientSocket->busy()) {
        // One exchange at a time: this one goes when the one under way is over.
        TickHeld = true;
        return;
    }
    TickHeld = false;
    Client_Alive_Type record;
    record.UserId = UserId;
    record.Phone = OwnPhone;
    WriteLog(QStringLiteral("sending client alive message."));
    Awaited = ID_Client_Alive_Response;
    if (ClientSocket->start(record, QHostAddress(Address), Port, AliveTimeoutMs, true)) {
        // wasUp is read before the server is marked up, so the notices change only on a down-to-up
        // transition.
        const bool wasUp = ServerUp();
        // Present as soon as the server took the record, also while the notice is up.
        SetServerUp(true);
        // Example: a failed tick shows the down notice modally, and the next tick runs inside it
        // and succeeds, so that notice is closed and no up notice appears. When the user had
        // already dismissed the down notice, the up notice is shown instead.
        if (!wasUp) {
            if (ServerDownNotice->isOnScreen())
                ServerDownNotice->closeWithOK();
            else if (!ServerUpNotice->isOnScreen())
                ServerUpNotice->showModal();
        }
        return;
    }
    // An abandoned start means a client up or down took over, so the server state and the notices
    // are left to that exchange.
    if (ClientSocket->lastStartAbandoned())
        return;
    SetServerUp(false);
    // The up notice is closed before the down notice opens, so both never show at once.
    if (ServerUpNotice->isOnScreen())
        ServerUpNotice->closeWithOK();
    if (!ServerDownNotice->isOnScreen())
        ServerDownNotice->showModal();
}

// The tick is queued with a zero-delay single shot rather than called here, so it does not run
// inside the ended handler. A tick held while the timer was stopped is dropped.
void ServerPresence::runHeldTick() {
    if (!TickHeld)
        return;
    TickHeld = false;
    if (AliveTimer.isActive())
        QTimer::singleShot(0, this, &ServerPresence::AliveTimerTimer);
}

// Clearing TickHeld and Awaited means no held alive runs after the client down, and any answer
// still arriving is logged as not awaited.
void ServerPresence::Send_Client_Down() {
    WriteLog(QStringLiteral("Sending client down message."));
    Client_Down_Type record;
    record.UserId = UserId;
    record.Phone = OwnPhone;
    std::unique_ptr<AppNotice> notice = C.notices.CreateAppMessage(
        QStringLiteral("Trying To Disconnect"), QStringLiteral("Disconnecting from the internet"),
        mkNotice, mbOK);
    notice->showModeless();
    TickHeld = false;
    Awaited = 0;
    // Address is empty when no client up was sent in this run, so the address comes from the
    // current settings.
    const QString address = Address.isEmpty() ? C.settings().ServerAddress : Address;
    // The message names Follow_Me_Hangup so the user can end the forwarding by hand when the
    // record did not go out.
    if (!ClientSocket->start(record, QHostAddress(address), Port, ClientDownTimeoutMs, false)) {
        C.messenger.ShowAppMessage(
            QStringLiteral("Connection Error"),
            QStringLiteral("You are not connected to the Internet.\r\nPlease disconnect the follow "
                           "me by dialing: ") +
                C.settings().Follow_Me_Hangup + QStringLiteral("\r\n") +
                QStringLiteral("Next time disconnect throught Nirvo."),
            mkError, mbOK);
    }
    // Whether or not the record went out, the notice is removed, the server is marked down and no
    // alive tick follows.
    notice->hide();
    notice.reset();
    SetServerUp(false);
    AliveTimer.stop();
}

void ServerPresence::stopPresence() {
    TickHeld = false;
    Awaited = 0;
    AliveTimer.stop();
    // Abandoning the exchange drops any answer still pending, so a late client up answer cannot
    // mark the server up again.
    ClientSocket->abandon();
    SetServerUp(false);
    // A notice about the server's state means nothing once the user is offline.
    if (ServerDownNotice->isOnScreen())
        ServerDownNotice->closeWithOK();
    if (ServerUpNotice->isOnScreen())
        ServerUpNotice->closeWithOK();
}
