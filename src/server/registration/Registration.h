#pragma once

#include "server/records/ClientRecords.h"
#include "server/records/ServerRecords.h"
#include "server/registration/UserDetails.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

class AppMessenger;
class Registry;
class ServerExchange;
class TimeSource;

// A page-1 check that failed: its box, and the field that gets the focus.
struct DetailsProblem {
    QString caption;
    QString text;
    QString focus;               // objectName of the field
    bool clearPasswords = false; // both password fields are emptied first
};

// The page-1 checks in their order; nothing when the details pass. In update mode the password
// is not compared with its verification (which is hidden).
std::optional<DetailsProblem> CheckDetails(const UserDetails& details, bool update);
// The texts of page 2 the server could not take (characters outside Latin-1); nothing when all
// can be sent. Page 1's texts are checked by CheckDetails.
std::optional<DetailsProblem> CheckPersonalText(const UserDetails& details);

// The registration record for these details: texts as typed, numbers trimmed, the age and the
// state cut to three characters, each text cut to its field.
Register_Type BuildRegisterRecord(const UserDetails& details, bool update, qint32 userId);

// The stored details of a registered user (no password: it is never stored); nothing when the
// user is not registered. `userId` receives User_ID when it can be read.
std::optional<UserDetails> LoadStoredDetails(const Registry& registry,
                                             std::optional<qint32>* userId = nullptr);
// Writes the whole registration key, creating it. False when the store refused.
bool StoreDetails(Registry& registry, const UserDetails& details, qint32 userId);

// The exchange with the registration port and what the wizard does with its answer.
class UserRegistration : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 RegisterPort = 2805;
    static constexpr qint64 SendTimeoutMs = 30000;

    struct Collaborators {
        Registry& registry;
        AppMessenger& messenger;
        const TimeSource& time;
        std::function<QString()> serverAddress;
        std::function<void(const QString&)> setServerAreaCode;
        std::function<void(bool shown)> pleaseWait;
    };

    explicit UserRegistration(Collaborators collaborators, QObject* parent = nullptr);
    ~UserRegistration() override;
    void setPort(quint16 port) { Port = port; }

    // Update mode: the user is registered (decided each time the wizard is shown).
    bool Update = false;
    // Reads the mode and, in update mode, the stored details and User_ID.
    std::optional<UserDetails> prepare();
    std::optional<qint32> storedUserId() const { return StoredUserId; }

    // Sends the details (the Finish button). False when nothing went out; the user was told why.
    // One registration at a time: while one waits for its answer, another is not sent. When the
    // server accepted the details but they could not be stored, storing is tried again instead.
    bool send(const UserDetails& details);
    // A registration was sent and its answer is awaited (Finish is not offered meanwhile).
    bool waiting() const { return InFlight; }
    // The box of a failed page-1 check.
    void showProblem(const DetailsProblem& problem);
    void HandleRegisterResponse(const Register_Response_Type& response);

Q_SIGNALS:
    // The server registered the details: the wizard ends with OK.
    void registered();
    // waiting() changed.
    void waitingChanged(bool waiting);

private:
    void UserClientSocketRead(const Msg_Header_Type& header, const QByteArray& record);
    void setWaiting(bool waiting);
    void answerOverdue();
    void unanswered();
    void storeAccepted(qint32 userId);
    void notConfirmed();

    Collaborators C;
    quint16 Port = RegisterPort;
    std::unique_ptr<ServerExchange> UserClientSocket;
    UserDetails Sent;
    std::optional<qint32> StoredUserId;
    bool InFlight = false;
    // The user was told that the outcome is unknown; the answer is still taken if it comes.
    bool Overdue = false;
    QTimer AnswerTimer;
    // The id the server gave to details that could not be stored yet.
    std::optional<qint32> AcceptedId;
};

// Whether the user may connect: a registered user goes on (Last_ID read for the client up); an
// unregistered one goes through the wizard, and a first registration ends the program.
class RegistrationCheck {
public:
    struct Collaborators {
        Registry& registry;
        AppMessenger& messenger;
        std::function<bool()> runWizard; // true when it ended with OK
        std::function<void(qint32)> setLastId;
        std::function<void()> endProcess;
    };
    explicit RegistrationCheck(Collaborators collaborators) : C(std::move(collaborators)) {}

    bool CheckRegistered();

private:
    Collaborators C;
};
