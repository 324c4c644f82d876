#include "shell/forms/ClientProgram.h"

#include "core/ActivityLog.h"
#include "extras/forms/Extras.h"
#include "line/dialer/CallBack.h"
#include "line/dialer/ComPortProbe.h"
#include "line/forms/TConnForm.h"
#include "line/sequences/TelephoneLine.h"
#include "line/state/LineState.h"
#include "line/view/LinePresence.h"
#include "messages/arrival/MessageArrival.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forward/MailForwarder.h"
#include "messages/forward/forms/ForwardForm.h"
#include "phonebook/store/PhonebookStore.h"
#include "platform/credentials/KeyringModule.h"
#include "platform/dialup/LineCheck.h"
#include "platform/dialup/LinuxDialupDirectory.h"
#include "platform/dialup/LinuxDialupLink.h"
#include "platform/serial/LinuxSerialPorts.h"
#include "settings/ConfigFile.h"
#include "settings/SettingsModel.h"
#include "settings/SettingsSaveReport.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/LineCheckWindow.h"
#include "shell/forms/ServerLink.h"
#include "shell/forms/TClientForm.h"
#include "shell/services/MessageActions.h"
#include "ui/AppNoticeBox.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <functional>

namespace {
// The adapter given, or one of the machine's own made in `own`.
template <typename Base, typename Own>
Base* givenOrOwn(Base* given, std::unique_ptr<Own>& own, auto make) {
    if (given)
        return given;
    own = make();
    return own.get();
}

// Runs `then` once, from the message loop, after `window` was first painted.
class AfterFirstPaint : public QObject {
public:
    AfterFirstPaint(QWidget* window, std::function<void()> then)
        : QObject(window), Then(std::move(then)) {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && Then) {
            // Queued, so the paint ends and reaches the screen first.
            QTimer::singleShot(0, parent(), std::move(Then));
            Then = nullptr;
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> Then;
};

// The line's sequences reach the server through the server link, which the rest of the start
// makes; a connect asked for before then finishes the start first.
class ServerLinkPresence : public LinePresence {
public:
    ServerLinkPresence(ServerLink*& link, std::function<void()> completeStart)
        : Link(link), CompleteStart(std::move(completeStart)) {}
    bool CheckRegistered() override {
        CompleteStart();
        return Link && Link->CheckRegistered();
    }
    void Send_Client_Up() override {
        CompleteStart();
        if (Link)
            Link->presence().Send_Client_Up();
    }
    void Send_Client_Down() override {
        if (Link)
            Link->presence().Send_Client_Down();
    }
    void stopPresence() override {
        if (Link)
            Link->presence().stopPresence();
    }
    bool ManualConnection() override {
        CompleteStart();
        return Link && Link->manual().ManualBtnClick();
    }
    bool ManualDisconnectGuide() override { return Link && Link->manual().ManualDisconnectGuide(); }

private:
    ServerLink*& Link;
    std::function<void()> CompleteStart;
};
} // namespace

ClientProgram::ClientProgram(Registry& registry, AppMessenger& messenger, Shell& shell,
                             ServicePlayers players, ProgramAdapters adapters)
    : Time(adapters.time ? adapters.time : &OwnTime), Reg(registry), Messenger(messenger),
      Desktop(shell) {
    Config =
        givenOrOwn(adapters.config, OwnConfig, [] { return std::make_unique<IniConfigFile>(); });
    Dialup = givenOrOwn(adapters.dialup, OwnDialup,
                        [] { return std::make_unique<LinuxDialupDirectory>(); });
    Ports =
        givenOrOwn(adapters.ports, OwnPorts, [] { return std::make_unique<LinuxSerialPorts>(); });
    Prober = givenOrOwn(adapters.prober, OwnProber,
                        [&] { return std::make_unique<ComPortProbe>(*Ports, messenger, *Time); });
    // A change the settings store cannot save is told of whoever made it.
    SaveReport = std::make_unique<SettingsSaveReport>(registry, messenger);
    // The settings and the line's flags exist before anything can deliver a record to them.
    Settings = std::make_unique<SettingsModel>(registry, messenger, *Config, *Dialup, *Prober);
    Line = std::make_unique<LineState>(registry);
    Client = std::make_unique<TClientForm>(registry, messenger, shell, *Settings, *Line);
    Services = new ClientServices(*Client, registry, messenger, *Time, *Settings, *Line, players);
    DialLink = givenOrOwn(adapters.link, OwnLink, [this] {
        OwnCredentials =
            std::make_unique<ModuleCredentialStore>(LinuxDialupDirectory::defaultConfigDir());
        return std::make_unique<LinuxDialupLink>(LinuxDialupDirectory(), *OwnCredentials, *Time);
    });
    Presence = givenOrOwn(adapters.presence, OwnPresence, [this] {
        return std::make_unique<ServerLinkPresence>(Link, [this] { FinishStart(); });
    });
    Client->MakeLine = [this, &registry, &messenger](LineView& view) -> LineSequences& {
        Telephone = std::make_unique<TelephoneLine>(TelephoneLine::Parts{
            *DialLink, *Ports, view, *Client, registry, messenger, *Time, *Presence, *Line,
            [this]() -> const LiveSettings& { return Settings->settings(); }});
        return Telephone->Sequences;
    };
    Client->LoadFolderTree = [this](TClientForm&) { Services->LoadFolderTree(); };
    Client->LoadPhonebook = [this](TClientForm&) { Services->LoadPhonebook(); };
    Client->CompleteStart = [this] { FinishStart(); };
}

ClientProgram::~ClientProgram() {
    // Windows may still log while they go; stop logging before the log itself goes. The line
    // goes after the windows that show it.
    Client.reset();
    Telephone.reset();
    InstallActivityLog(nullptr);
}

bool ClientProgram::Start(const QString& programDir, ServicePorts ports) {
    // The record port and the voice port listen before the main window's creation steps, and
    // together: a notice taken while the voice port refused its sound would wait for the next
    // message's sound instead. Neither is read before the rest of the start is done.
    if (!Services->StartPorts(ports.records, ports.streams))
        return false;
    if (Client->FormCreate(Log, programDir) != TClientForm::StartResult::Ready)
        return false;
    Client->setRingPlayer(&Services->ringPlayer());
    // The rest waits until the connection dialog is on the screen, so the program shows itself
    // about as soon as any window could. Nothing needs the rest before then: the records wait
    // for it, and showing the main window or asking for a connect finishes it first. A desktop
    // that never paints the dialog still gets the whole program after a moment.
    RestOfStart = RestOfStartSteps{programDir, ports};
    new AfterFirstPaint(Client->connForm(), [this] { FinishStart(); });
    QTimer::singleShot(RestOfStartAtLatestMs, Client.get(), [this] { FinishStart(); });
    return true;
}

void ClientProgram::FinishStart() {
    if (!RestOfStart)
        return;
    const RestOfStartSteps steps = *RestOfStart;
    RestOfStart.reset(); // once, even when a box below lets other events in
    Client->BuildBody();
    Services->BuildViews();
    makeMessageActions();
    makeForwarding();
    Client->LoadViews();
    Services->StartVoicePort();
    Link = new ServerLink(*Client, Reg, Messenger, *Time, *Settings, *Line,
                          {steps.ports.presence, steps.ports.registration});
    StartExtras(steps.programDir, steps.ports);
    Services->AcceptRecords();
    if (Started)
        Started();
}

void ClientProgram::makeMessageActions() {
    Caller = std::make_unique<CallBack>(*Ports, Messenger, *Time);
    // Files handed to other programs live in the user's cache, not among the messages.
    const QString handOver =
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
        QStringLiteral("/nirvo/hand-over");
    Actions = new MessageActions(
        MessageActions::Parts{
            *Client, Services->browser(), Messenger, Services->phonebook().lookupFunction(),
            *Caller, *Time, [this]() -> const LiveSettings& { return Settings->settings(); },
            [this] {
                // Connect is off from the first dial of a connect until the line is given back.
                const bool dialling = Telephone && (Telephone->Sequences.Busy() ||
                                                    Telephone->Sequences.InternetConnected());
                return Client->isCommandEnabled(Command::Connect) && !Line->ServerUp() && !dialling;
            },
            handOver},
        Client.get());
    QObject::connect(Line.get(), &LineState::serverUpChanged, Actions,
                     &MessageActions::UpdateCommands);
}

namespace {
// The keyring entry of the mail relay's password, beside the dial-up entries.
const QString ForwardEntry = QStringLiteral("Nirvo mail forwarding");
} // namespace

CredentialStore& ClientProgram::forwardCredentials() {
    // Made when the password is first needed, so the keyring module is not loaded at start.
    if (!ForwardCredentials)
        ForwardCredentials =
            std::make_unique<ModuleCredentialStore>(LinuxDialupDirectory::defaultConfigDir());
    return *ForwardCredentials;
}

void ClientProgram::makeForwarding() {
    Outbox = std::make_unique<MailOutbox>(QStringLiteral("dat/outbox"));
    auto password = [this] {
        const auto stored = forwardCredentials().read(ForwardEntry);
        return stored ? stored->password : QString();
    };
    Forwarder = std::make_unique<MailForwarder>(
        MailForwarder::Parts{*Time, *Outbox, [this] { return ForwardSettings::load(Reg); },
                             password, QStringLiteral("dat/outbox/work")});
    MailForwarder* forwarder = Forwarder.get();
    QObject::connect(&Services->arrival(), &MessageArrival::messageFiled, forwarder,
                     [this, forwarder](qint32 number, bool stored) {
                         const auto message =
                             stored ? MailForwarder::findFiled(Services->InboxDir(), number)
                                    : std::nullopt;
                         if (message)
                             forwarder->forwardNew(*message,
                                                   Services->phonebook().lookupFunction()(
                                                       GetDisplayNumber(message->Caller)),
                                                   QStringLiteral("Inbox"));
                     });
    QObject::connect(Line.get(), &LineState::serverUpChanged, forwarder, [forwarder](bool up) {
        if (up)
            forwarder->retryNow();
    });
    QObject::connect(forwarder, &MailForwarder::problem, Client.get(), [this](const QString& text) {
        WidgetNotices notices(Client.get());
        ForwardNotice = notices.CreateAppMessage(QStringLiteral("Nirvo"), text, mkError, mbOK);
        ForwardNotice->showModeless();
    });
    Client->ShowForwarding = [this, password](QWidget* parent) {
        ForwardForm form({Reg, *Forwarder, password,
                          [this](const QString& typed) {
                              return forwardCredentials().store(ForwardEntry, {QString(), typed});
                          }},
                         parent);
        form.exec();
        Forwarder->retryNow();
    };
    Actions->ForwardOne = [this](const Call_Data_Type& message, const QString& name,
                                 const QString& who) {
        QString error;
        const QStringList to = AskForwardAddresses(Client.get(), who, &error);
        const QString folder = QFileInfo(QDir::cleanPath(message.Folder)).fileName();
        if (!to.isEmpty() && !Forwarder->forwardTo(message, name, folder, to, &error) &&
            error.isEmpty())
            error = QStringLiteral("The message could not be forwarded.");
        else if (!to.isEmpty())
            error.clear();
        if (!error.isEmpty())
            Messenger.ShowAppMessage(QStringLiteral("Nirvo"), error, mkError, mbOK);
    };
    // What waited when the program last ended.
    Forwarder->retryNow();
}

void ClientProgram::EndOnSignal(int signal) {
    WriteLog(QStringLiteral("Stopped by the system (signal %1)").arg(signal));
    if (DialLink->inCall())
        DialLink->hangUp();
    if (Client->EndProcess)
        Client->EndProcess(128 + signal);
}

void ClientProgram::StartExtras(const QString& programDir, ServicePorts ports) {
    TClientForm* client = Client.get();
    SettingsModel* settings = Settings.get();
    ExtraFeatures = std::make_unique<Extras>(Extras::Collaborators{
        *client, Reg, Messenger, *Time, [settings] { return settings->settings().SMTP; },
        [settings] { return settings->settings().ServerAddress; }, QStringLiteral("dat"),
        programDir});
    Extras* extras = ExtraFeatures.get();
    Services->VersionNotice = [extras](const Version_Type& version, const QHostAddress& from) {
        extras->HandleVersion(version, from);
    };
    Client->InviteAFriend = [extras] { extras->SendE1Click(); };
    Client->CheckLine = [this] {
        LineCheckWindow window(
            [this] {
                // Online, the modem's port is the program's own call's, not another program's.
                return LineCheck::checkThisMachine(Settings->settings().Connection, nullptr,
                                                   DialLink->inCall());
            },
            Client.get());
        window.show();
        window.runCheck();
        window.exec();
    };
    extras->StartBannerPorts({ports.banner, ports.picture});
}
