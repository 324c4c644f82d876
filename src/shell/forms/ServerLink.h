#pragma once

#include "server/presence/ManualConnection.h"
#include "server/presence/ServerPresence.h"
#include "server/registration/Registration.h"
#include "ui/AppNoticeBox.h"

#include <QObject>
#include <memory>

class AppMessenger;
class LineState;
class Registry;
class SettingsModel;
class TClientForm;
class TimeSource;

// The program's link with the server put together: the presence exchange, the registration
// check and wizard, and the manual way online, wired to the connection dialog and the main
// window.
class ServerLink : public QObject {
    Q_OBJECT
public:
    struct Ports {
        quint16 presence = ServerPresence::PresencePort;
        quint16 registration = UserRegistration::RegisterPort;
    };

    ServerLink(TClientForm& client, Registry& registry, AppMessenger& messenger,
               const TimeSource& time, SettingsModel& settings, LineState& line, Ports ports);
    ~ServerLink() override;

    ServerPresence& presence() { return *Presence; }
    // True when the user is registered (Last_ID read); otherwise runs the first registration.
    bool CheckRegistered() { return Check->CheckRegistered(); }
    ManualConnection& manual() { return *Manual; }

    // The registration wizard, modally; true when it ended with OK.
    bool runUserForm();

private:
    TClientForm& Client;
    Registry& Reg;
    AppMessenger& Messenger;
    const TimeSource& Time;
    SettingsModel& Settings;
    LineState& Line;
    Ports P;
    WidgetNotices Notices;
    std::unique_ptr<ServerPresence> Presence;
    std::unique_ptr<RegistrationCheck> Check;
    std::unique_ptr<ManualConnection> Manual;
};
