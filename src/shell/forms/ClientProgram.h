#pragma once

#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "shell/services/ClientServices.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class AppMessenger;
class ComPortProbe;
class ConfigFile;
class CredentialStore;
class DialupLink;
class DialupDirectory;
class Extras;
class IniConfigFile;
class LinePresence;
class LineState;
class LinuxDialupDirectory;
class LinuxSerialPorts;
class AppNotice;
class MailForwarder;
class MailOutbox;
class CallBack;
class MessageActions;
class PortProber;
class Registry;
class SerialPorts;
class ServerLink;
class SettingsModel;
class SettingsSaveReport;
class Shell;
class TClientForm;
class TelephoneLine;

// The platform adapters the program runs with; each one left null is the machine's own (the
// configuration file dat/Nirvo.ini, the PPP peers, the serial ports, a modem probe on those
// ports, the real clock). Tests pass fakes, so no test touches the machine's serial ports.
struct ProgramAdapters {
    ConfigFile* config = nullptr;
    DialupDirectory* dialup = nullptr;
    SerialPorts* ports = nullptr;
    PortProber* prober = nullptr;
    TimeSource* time = nullptr;
    DialupLink* link = nullptr;       // dials the internet and the forwarding codes
    LinePresence* presence = nullptr; // what the line's sequences need of the server
};

// The running program, and the one place it is put together: the activity log, the time
// source, the platform adapters, the live settings, the line's flags, and the main window with
// everything it owns, built in the order the program starts. Other parts reach the shared
// objects through it to wire their own.
class ClientProgram {
public:
    ClientProgram(Registry& registry, AppMessenger& messenger, Shell& shell,
                  ServicePlayers players = {}, ProgramAdapters adapters = {});
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    // The start up to the connection dialog shown. `programDir` is the program file's folder;
    // the working folder must already be the program folder. False when the program cannot go on
    // (the user has been told why). The rest follows from the message loop once the dialog has
    // been painted, or earlier through FinishStart.
    bool Start(const QString& programDir, ServicePorts ports = {});
    // The rest of the start: the views and their contents, what the last run left of arriving
    // messages, the server link, the extras; then the records and streams that waited are read.
    // Runs once; later calls do nothing.
    void FinishStart();
    // Called at the end of FinishStart.
    std::function<void()> Started;

    // The system asks the program to stop (the session ends, Ctrl-C, the terminal goes). There
    // is no time for the disconnect sequence with its questions and dials, but a call must not
    // stay up with nobody left to end it: the line is hung up, then the program ends with
    // 128 + `signal`. A forwarding left set is cancelled at the first disconnect after the next
    // start, as after any other sudden end.
    void EndOnSignal(int signal);

    TClientForm& client() { return *Client; }
    ActivityLog& log() { return Log; }
    ClientServices& services() { return *Services; }
    Extras& extras() { return *ExtraFeatures; }
    TimeSource& time() { return *Time; }
    SettingsModel& settings() { return *Settings; }
    LineState& line() { return *Line; }
    ConfigFile& configFile() { return *Config; }
    DialupDirectory& dialupDirectory() { return *Dialup; }
    SerialPorts& serialPorts() { return *Ports; }
    // The dial-up component, the forwarding dials and the connect and disconnect sequences;
    // made where start-up creates the connection dialog that shows them.
    TelephoneLine& telephoneLine() { return *Telephone; }
    ServerLink& serverLink() { return *Link; }
    // Save As, Copy, read state and call back on the message list; made with the views.
    MessageActions& messageActions() { return *Actions; }
    // New messages forwarded by e-mail; made with the views.
    MailForwarder& mailForwarder() { return *Forwarder; }

private:
    void StartExtras(const QString& programDir, ServicePorts ports);
    void makeMessageActions();
    void makeForwarding();
    CredentialStore& forwardCredentials();

    // How long the rest of the start waits for the dialog's first paint at most.
    static constexpr int RestOfStartAtLatestMs = 500;
    struct RestOfStartSteps {
        QString programDir;
        ServicePorts ports;
    };
    std::optional<RestOfStartSteps> RestOfStart;

    ActivityLog Log;
    TimeSource OwnTime;
    TimeSource* Time;
    std::unique_ptr<IniConfigFile> OwnConfig;
    std::unique_ptr<LinuxDialupDirectory> OwnDialup;
    std::unique_ptr<LinuxSerialPorts> OwnPorts;
    std::unique_ptr<ComPortProbe> OwnProber;
    ConfigFile* Config;
    DialupDirectory* Dialup;
    SerialPorts* Ports;
    PortProber* Prober;
    std::unique_ptr<SettingsSaveReport> SaveReport;
    std::unique_ptr<SettingsModel> Settings;
    std::unique_ptr<LineState> Line;
    std::unique_ptr<CredentialStore> OwnCredentials;
    std::unique_ptr<DialupLink> OwnLink;
    std::unique_ptr<LinePresence> OwnPresence;
    DialupLink* DialLink;
    LinePresence* Presence;
    std::unique_ptr<TelephoneLine> Telephone;
    std::unique_ptr<TClientForm> Client;
    ClientServices* Services = nullptr; // owned by the main window
    ServerLink* Link = nullptr;         // owned by the main window
    std::unique_ptr<CallBack> Caller;
    MessageActions* Actions = nullptr; // owned by the main window
    Registry& Reg;
    AppMessenger& Messenger;
    Shell& Desktop;
    // Made once the main window's creation steps are done; goes after the main window.
    std::unique_ptr<Extras> ExtraFeatures;
    std::unique_ptr<CredentialStore> ForwardCredentials;
    std::unique_ptr<MailOutbox> Outbox;
    std::unique_ptr<MailForwarder> Forwarder;
    std::unique_ptr<AppNotice> ForwardNotice;
};
