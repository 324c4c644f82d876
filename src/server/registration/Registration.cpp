/*
 * Checks, builds, sends and stores a user's registration details. CheckDetails and
 * CheckPersonalText return the first problem found, with the widget name to focus.
 * BuildRegisterRecord maps the details to the wire record, while LoadStoredDetails and
 * StoreDetails move them to and from the User registry key. UserRegistration runs one registration
 * at a time: prepare chooses new or update by whether that key exists, send builds and sends the
 * record, AnswerTimer bounds the user's wait, and an answer, even a late one, stores the details.
 * RegistrationCheck::CheckRegistered sets LastId for a registered user, or runs the wizard and
 * ends the process.
 */
#include "server/registration/Registration.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "platform/registry/Registry.h"
#include "server/presence/ServerExchange.h"
#include "settings/SettingsKeys.h"

#include <QHostAddress>

namespace {

const QString User = SettingsKeys::User;

// A value missing from the registry loads as an empty string, so an absent field shows as an empty
// field rather than failing the load.
QString read(const Registry& registry, const char* name) {
    return registry.readString(User, QLatin1String(name)).value_or(QString());
}

// The wire carries 8-bit text: anything else would reach the server as "?" and, in a password,
// register a different one than the user typed.
std::optional<DetailsProblem> unsendable(const QString& text, const QString& label,
                                         const char* field) {
    // Example: 'é' (0xE9) passes, while '€' (U+20AC) is above 0xFF and is reported.
    for (QChar ch : text)
        if (ch.unicode() > 0xFF)
            return DetailsProblem{
                QStringLiteral("Character not allowed"),
                label + QStringLiteral(" holds a character that cannot be sent to the Nirvo "
                                       "server.\r\nPlease use only Latin-1 characters: English "
                                       "letters, digits, punctuation and the accented letters of "
                                       "Western European languages."),
                QLatin1String(field)};
    return std::nullopt;
}

} // namespace

// The checks run in a fixed order and the first failure wins. For example, an empty nickname
// together with a bad e-mail reports only the nickname. The Latin-1 checks run only after every
// required field has passed.
std::optional<DetailsProblem> CheckDetails(const UserDetails& d, bool update) {
    // The trimmed copies are used only for checking. The unsendable checks and the record use
    // d.EMail as typed.
    const QString email = d.EMail.trimmed();
    const QString number = d.PhoneNumber.trimmed();
    if (d.NickName.isEmpty())
        return DetailsProblem{QStringLiteral("Enter nickname"),
                              QStringLiteral("Please enter a nickname."),
                              QStringLiteral("EditNickName")};
    if (email.isEmpty())
        return DetailsProblem{QStringLiteral("Enter E-Mail"),
                              QStringLiteral("Please enter your e-mail."),
                              QStringLiteral("EditEmail")};
    // The only check on the form of the address is that it contains an '@'.
    if (!email.contains(QLatin1Char('@')))
        return DetailsProblem{
            QStringLiteral("Invalid E-Mail"),
            QStringLiteral("Invalid E-Mail Address. Please enter a valid address."),
            QStringLiteral("EditEmail")};
    if (d.AreaCode.trimmed().isEmpty())
        return DetailsProblem{QStringLiteral("Missing Area Code"),
                              QStringLiteral("Please enter your internet line's area code."),
                              QStringLiteral("MaskEditInternetLineAreaCode")};
    if (number.isEmpty())
        return DetailsProblem{QStringLiteral("Missing internet number"),
                              QStringLiteral("Please enter your internet line's number."),
                              QStringLiteral("MaskEditInternetPhoneNumber")};
    // The length is counted after trimming: "123456" (6) is rejected and "1234567" passes.
    if (number.size() <= 6)
        return DetailsProblem{QStringLiteral("Invalid telephone number"),
                              QStringLiteral("Please enter your internet line's number (7 digit "
                                             "non cellular home number)."),
                              QStringLiteral("MaskEditInternetPhoneNumber")};
    if (d.Password.trimmed().isEmpty())
        return DetailsProblem{QStringLiteral("Enter password"),
                              QStringLiteral("Please enter a password."),
                              QStringLiteral("EditPassword")};
    // An update has no retyped password to compare, so only a new registration checks it. The true
    // flag has the password fields cleared.
    if (!update && d.Password != d.RePassword)
        return DetailsProblem{QStringLiteral("Password mismatch"),
                              QStringLiteral("Passwords are not the same. Retype passwords."),
                              QStringLiteral("EditPassword"), true};
    if (auto p = unsendable(d.NickName, QStringLiteral("Nirvo Nick Name"), "EditNickName"))
        return p;
    if (auto p = unsendable(d.EMail, QStringLiteral("E-Mail"), "EditEmail"))
        return p;
    // Like the mismatch above, a password problem also has the typed passwords cleared.
    if (auto p = unsendable(d.Password, QStringLiteral("Nirvo Password"), "EditPassword")) {
        p->clearPasswords = true;
        return p;
    }
    return std::nullopt;
}

// Only these three free-text fields are checked, and only for characters the wire can carry.
std::optional<DetailsProblem> CheckPersonalText(const UserDetails& d) {
    if (auto p = unsendable(d.FirstName, QStringLiteral("First Name"), "EditFirstName"))
        return p;
    if (auto p = unsendable(d.LastName, QStringLiteral("Last Name"), "EditLastName"))
        return p;
    return unsendable(d.Address, QStringLiteral("Address"), "EditAddress");
}

// The phone fields are trimmed. Age is trimmed and cut to 3 characters ("1234" gives "123"), and
// State keeps its first 3. A new registration sends UserId 0.
Register_Type BuildRegisterRecord(const UserDetails& d, bool update, qint32 userId) {
    Register_Type r;
    r.Update = update ? 1 : 0;
    r.NickName = d.NickName;
    r.Phone = Phone_Number_Type(d.AreaCode.trimmed(), d.PhoneNumber.trimmed());
    r.Version = Client_Version;
    r.Password = d.Password;
    r.FirstName = d.FirstName;
    r.LastName = d.LastName;
    r.Age = d.Age.trimmed().left(3);
    r.SecondPhone = Phone_Number_Type(d.SecondAreaCode.trimmed(), d.SecondPhoneNumber.trimmed());
    r.Address = d.Address;
    r.ZipCode = d.ZipCode;
    r.EMail = d.EMail;
    r.State = d.State.left(3);
    r.Country = d.Country;
    r.UserId = update ? userId : 0;
    return r;
}

// No User key gives nullopt, which prepare takes as a new registration. The password is not
// loaded. When userId is given, it receives nullopt if User_ID cannot be read.
std::optional<UserDetails> LoadStoredDetails(const Registry& registry,
                                             std::optional<qint32>* userId) {
    if (!registry.keyExists(User))
        return std::nullopt;
    UserDetails d;
    d.FirstName = read(registry, "First_Name");
    d.LastName = read(registry, "Last_Name");
    d.NickName = read(registry, "Nick_Name");
    d.Age = read(registry, "Age");
    d.AreaCode = read(registry, "Internet_Area_Code");
    d.PhoneNumber = read(registry, "Internet_Phone_Number");
    d.SecondAreaCode = read(registry, "Second_Area_Code");
    d.SecondPhoneNumber = read(registry, "Second_Phone_Number");
    d.Address = read(registry, "Address");
    d.ZipCode = read(registry, "Zip_Code");
    d.EMail = read(registry, "E_Mail");
    d.State = read(registry, "State");
    d.Country = read(registry, "Country");
    if (userId) {
        const std::optional<quint32> id = registry.readInteger(User, QStringLiteral("User_ID"));
        *userId = id ? std::optional<qint32>(qint32(*id)) : std::nullopt;
    }
    return d;
}

// The && chain stops at the first failed write and returns false, leaving the later values
// unwritten. User_ID is written last, so its presence follows every other value having been
// written.
bool StoreDetails(Registry& registry, const UserDetails& d, qint32 userId) {
    if (!registry.openKey(User, true))
        return false;
    const auto put = [&](const char* name, const QString& value) {
        return registry.writeString(User, QLatin1String(name), value);
    };
    bool ok = put("First_Name", d.FirstName) && put("Last_Name", d.LastName) &&
              put("Nick_Name", d.NickName) && put("Age", d.Age.trimmed()) &&
              put("Internet_Area_Code", d.AreaCode.trimmed()) &&
              put("Internet_Phone_Number", d.PhoneNumber.trimmed()) &&
              put("Second_Area_Code", d.SecondAreaCode.trimmed()) &&
              put("Second_Phone_Number", d.SecondPhoneNumber.trimmed()) &&
              put("Address", d.Address) && put("Zip_Code", d.ZipCode) && put("E_Mail", d.EMail) &&
              put("State", d.State) && put("Country", d.Country);
    return ok && registry.writeInteger(User, QStringLiteral("User_ID"), quint32(userId));
}

// ---------------------------------------------------------------------------------------------

UserRegistration::UserRegistration(Collaborators collaborators, QObject* parent)
    : QObject(parent), C(std::move(collaborators)),
      UserClientSocket(
          std::make_unique<ServerExchange>(QList<quint8>{ID_Register_Response}, C.time)) {
    // The connection stays open for the answer as long as the server keeps it: an answer after
    // the user was told that none came in time still registers the details. The wait that
    // leads to telling the user is AnswerTimer's.
    UserClientSocket->setAnswerWaitMs(0);
    // The record is handed to UserClientSocketRead, which decodes it as the register response, the
    // only ID this exchange accepts.
    connect(UserClientSocket.get(), &ServerExchange::answered, this,
            &UserRegistration::UserClientSocketRead);
    connect(UserClientSocket.get(), &ServerExchange::unanswered, this,
            &UserRegistration::unanswered);
    // AnswerTimer is single shot: it fires once per send, and setWaiting(false) stops it.
    AnswerTimer.setSingleShot(true);
    connect(&AnswerTimer, &QTimer::timeout, this, &UserRegistration::answerOverdue);
}

UserRegistration::~UserRegistration() = default;

// Update and StoredUserId are fixed here, so prepare must run before send for an update to be sent
// as one.
std::optional<UserDetails> UserRegistration::prepare() {
    std::optional<qint32> id;
    std::optional<UserDetails> stored = LoadStoredDetails(C.registry, &id);
    Update = stored.has_value();
    StoredUserId = id;
    return stored;
}

bool UserRegistration::send(const UserDetails& details) {
    if (InFlight) {
        // A second registration would abandon the first, whose answer may be "registered".
        WriteLog(QStringLiteral("Registration still waiting for its answer; not sent again."));
        return false;
    }
    // AcceptedId is set only when the server accepted but storing failed, so pressing Finish again
    // stores the same details without registering twice.
    if (AcceptedId) {
        storeAccepted(*AcceptedId);
        return true;
    }
    qint32 userId = 0;
    if (Update) {
        // Sending an update under a wrong id would change someone else's details.
        const std::optional<quint32> id =
            C.registry.readInteger(SettingsKeys::User, QStringLiteral("User_ID"));
        if (!id) {
            C.messenger.ShowAppMessage(QStringLiteral("Invalid client ID"),
                                       QStringLiteral("Client ID does not exist in registry!"),
                                       mkError, mbOK);
            return false;
        }
        userId = qint32(*id);
    }
    Register_Type record = BuildRegisterRecord(details, Update, userId);
    // Sent keeps the details the answer belongs to, for storing them and for naming the nickname
    // in a status 2 message.
    Sent = details;
    Overdue = false;
    // Waiting is set before start, because start can already deliver the answer or the failure.
    setWaiting(true);
    if (C.pleaseWait)
        C.pleaseWait(true);
    const bool sent =
        UserClientSocket->start(record, QHostAddress(C.serverAddress()), Port, SendTimeoutMs, true);
    if (C.pleaseWait)
        C.pleaseWait(false);
    if (!sent) {
        setWaiting(false);
        C.messenger.ShowAppMessage(
            QStringLiteral("Connection error"),
            QStringLiteral("Either you are not connected to the internet, or the server is "
                           "down.\r\nCheck your internet connection and try again."),
            mkError, mbOK);
        return false;
    }
    // The timer is started only if start did not already settle the exchange, since an answer or
    // unanswered signal during start clears InFlight.
    if (InFlight)
        AnswerTimer.start(C.time.realMs(SendTimeoutMs));
    return true;
}

// Stopping always stops AnswerTimer. waitingChanged is emitted only when InFlight actually
// changes, so repeated calls do not signal twice.
void UserRegistration::setWaiting(bool waiting) {
    if (!waiting)
        AnswerTimer.stop();
    if (InFlight == waiting)
        return;
    InFlight = waiting;
    Q_EMIT waitingChanged(waiting);
}

void UserRegistration::notConfirmed() {
    C.messenger.ShowAppMessage(
        QStringLiteral("Registration not confirmed"),
        QStringLiteral("The server has not confirmed your registration, so it is not known "
                       "whether you are registered.\r\nIf the server still answers while this "
                       "window is open, its answer is taken. Otherwise check your internet "
                       "connection and press Finish to try again; if the server then says that "
                       "your number is already registered, the first try was registered: "
                       "contact the Nirvo service to have your details sent to you."),
        mkError, mbOK);
}

// The connection stays open (answer wait 0), so Overdue records that the user has been told,
// letting a late answer be taken quietly and a later unanswered signal show no second message.
void UserRegistration::answerOverdue() {
    if (!InFlight)
        return;
    WriteLog(QStringLiteral("No answer to the registration in time."));
    Overdue = true;
    setWaiting(false);
    notConfirmed();
}

void UserRegistration::unanswered() {
    // told is read before Overdue is reset, so the user gets the message only when answerOverdue
    // has not already shown it.
    const bool told = Overdue;
    Overdue = false;
    setWaiting(false);
    WriteLog(QStringLiteral("The registration was not answered."));
    if (!told)
        notConfirmed();
}

void UserRegistration::showProblem(const DetailsProblem& problem) {
    C.messenger.ShowAppMessage(problem.caption, problem.text, mkError, mbOK);
}

// Answers may arrive after answerOverdue, and are still decoded and handled like answers in time.
void UserRegistration::UserClientSocketRead(const Msg_Header_Type&, const QByteArray& record) {
    if (Overdue)
        WriteLog(QStringLiteral("Late answer to the registration taken."));
    Overdue = false;
    setWaiting(false);
    HandleRegisterResponse(Register_Response_Type::decode(record));
}

// On failure, a new registration's partly written key is deleted, while an update keeps its key.
// The ID is held in AcceptedId so the next send retries the store only. Any storeError text is
// added in parentheses.
void UserRegistration::storeAccepted(qint32 userId) {
    if (!StoreDetails(C.registry, Sent, userId)) {
        // The key's existence means "registered": a half-written one must not stay behind.
        if (!Update)
            C.registry.deleteKey(SettingsKeys::User);
        AcceptedId = userId;
        WriteLog(QStringLiteral("Registered details could not be stored."));
        const QString why = C.registry.storeError();
        C.messenger.ShowAppMessage(
            QStringLiteral("Details not stored"),
            QStringLiteral("The server has registered your details, but they could not be stored "
                           "on this computer") +
                (why.isEmpty() ? QString() : QStringLiteral(" (") + why + QStringLiteral(")")) +
                QStringLiteral(".\r\nMake sure that your settings can be written, then press "
                               "Finish again to store them."),
            mkError, mbOK);
        return;
    }
    AcceptedId.reset();
    // The server area code becomes "03" unless the user's own trimmed area code is "03", in which
    // case it becomes empty.
    if (C.setServerAreaCode)
        C.setServerAreaCode(Sent.AreaCode.trimmed() != QLatin1String("03") ? QStringLiteral("03")
                                                                           : QString());
    Q_EMIT registered();
}

// Only status 0 stores anything. Statuses 1 to 3 tell the user and leave the registry as it was,
// and any other status is ignored.
void UserRegistration::HandleRegisterResponse(const Register_Response_Type& response) {
    switch (response.Status) {
    case 0:
        storeAccepted(response.UserId);
        break;
    case 1:
        C.messenger.ShowAppMessage(
            QStringLiteral("Number already registered"),
            QStringLiteral("Your internet line telephone number is already registered."), mkError,
            mbOK);
        break;
    case 2:
        C.messenger.ShowAppMessage(QStringLiteral("Duplicate registration"),
                                   QStringLiteral("There is someone else registered as ") +
                                       Sent.NickName +
                                       QStringLiteral(". Choose a different nickname."),
                                   mkError, mbOK);
        break;
    case 3:
        C.messenger.ShowAppMessage(QStringLiteral("Password incorrect"),
                                   QStringLiteral("Your password is incorrect."), mkError, mbOK);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------

bool RegistrationCheck::CheckRegistered() {
    // The User key alone decides whether the user is registered. It is not checked whether its
    // values are complete.
    if (C.registry.keyExists(SettingsKeys::User)) {
        const std::optional<quint32> last =
            C.registry.readInteger(SettingsKeys::Application, QStringLiteral("Last_ID"));
        // Without a stored number the server is asked for everything since the first message:
        // better than never letting a registered user connect again.
        const qint32 lastId = last ? qint32(*last) : 0;
        if (!last)
            WriteLog(QStringLiteral("Last ID could not be read; 0 is used."));
        // Send_Client_Up sends LastId in the client up, so it must be set here before each
        // connect.
        C.setLastId(lastId);
        WriteLog(QStringLiteral("already registered. Last ID %1").arg(lastId));
        return true;
    }
    C.setLastId(0);
    WriteLog(QStringLiteral("Not Registered. Registering."));
    // Returns false when the wizard reports no registration, so the caller does not go on to
    // connect.
    if (!C.runWizard())
        return false;
    // A new registration starts from Last_ID 0. The process then ends, so this run never connects
    // after registering.
    C.registry.openKey(SettingsKeys::Application, true);
    C.registry.writeInteger(SettingsKeys::Application, QStringLiteral("Last_ID"), 0);
    C.messenger.ShowAppMessage(QStringLiteral("registered"),
                               QStringLiteral("You are now registered as a Nirvo service "
                                              "Client.\r\nNirvo will now exit. Please disconnect "
                                              "from the internet and run Nirvo again."),
                               mkNotice, mbOK);
    C.endProcess();
    return false;
}
