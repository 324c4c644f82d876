/*
 * Builds the server link's three parts, a ServerPresence, a RegistrationCheck and a
 * ManualConnection, and gives each its collaborators as lambdas that reach back into the main
 * window, the settings model and the line state. Because of this, each part asks the settings
 * model every time it needs the settings. Presence is made first because the check's last-id
 * callback and the manual connection's up and down callbacks go through it. runUserForm shows the
 * registration wizard modally, both for the check's first registration and when the main window
 * asks for user details.
 */
#include "shell/forms/ServerLink.h"

#include "line/forms/TConnForm.h"
#include "line/state/LineState.h"
#include "server/forms/TUserForm.h"
#include "settings/SettingsModel.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/TClientForm.h"
#include "shell/forms/TSplashForm.h"

#include <QApplication>

ServerLink::ServerLink(TClientForm& client, Registry& registry, AppMessenger& messenger,
                       const TimeSource& time, SettingsModel& settings, LineState& line,
                       Ports ports)
    : QObject(&client), Client(client), Reg(registry), Messenger(messenger), Time(time),
      Settings(settings), Line(line), P(ports), Notices(&client) {
    // The connection dialog's pointer is taken once, here. The accepted handler hides it later, so
    // the main window must have made the dialog before the link is built.
    TConnForm* conn = Client.connForm();
    Presence = std::make_unique<ServerPresence>(ServerPresence::Collaborators{
        Reg, Messenger, Notices, Time, Line, [this] { return Settings.settings(); },
        [this](const Phone_Number_Type& phone) { Settings.ApplyServerPhone(phone); },
        [this] { Client.propForm()->ShowServerPageModal(); }});
    Presence->setPort(P.presence);
    // When the server accepts, the connection dialog gives way to the main window, which is
    // brought forward.
    connect(Presence.get(), &ServerPresence::accepted, this, [this, conn] {
        conn->hide();
        Client.TrayiconDblClick();
    });
    connect(Presence.get(), &ServerPresence::beepWanted, this, [] { QApplication::beep(); });

    Check = std::make_unique<RegistrationCheck>(
        RegistrationCheck::Collaborators{Reg, Messenger, [this] { return runUserForm(); },
                                         [this](qint32 lastId) { Presence->setLastId(lastId); },
                                         [this] {
                                             // EndProcess is a std::function, so an empty one
                                             // makes this a no-op rather than a call.
                                             if (Client.EndProcess)
                                                 Client.EndProcess(0);
                                         }});

    Manual = std::make_unique<ManualConnection>(ManualConnection::Collaborators{
        Messenger, [this] { return Settings.settings(); }, [this] { return CheckRegistered(); },
        [this] { return Presence->Send_Client_Up(true); }, [this] { Presence->Send_Client_Down(); },
        [this] { return Line.ServerUp(); }, [this](bool on) { Line.SetManualMode(on); }});

    // The main window's User Details request runs the same wizard, and its result is dropped.
    connect(&Client, &TClientForm::userDetailsWanted, this, [this] { runUserForm(); });
}

ServerLink::~ServerLink() = default;

bool ServerLink::runUserForm() {
    TUserForm form(UserRegistration::Collaborators{
                       Reg, Messenger, Time, [this] { return Settings.settings().ServerAddress; },
                       [this](const QString& area) { Settings.SetServerAreaCode(area); },
                       [this](bool shown) {
                           // Built the first time it is shown; before that there is none to hide.
                           TSplashForm* wait =
                               shown ? Client.splashForm() : Client.builtSplashForm();
                           // Showing builds the splash on first use. Hiding only looks it up, so a
                           // splash never shown is never built just to hide it.
                           if (!wait)
                               return;
                           wait->setVisible(shown);
                           if (shown)
                               wait->raise();
                       }},
                   &Client);
    form.setPort(P.registration);
    // Cancel or closing the wizard gives false; only mrOK counts.
    return form.exec() == mrOK;
}
