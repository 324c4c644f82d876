#include "shell/forms/ServerLink.h"

#include "line/forms/TConnForm.h"
#include "server/forms/TUserForm.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/TClientForm.h"
#include "shell/forms/TSplashForm.h"

#include <QApplication>

ServerLink::ServerLink(TClientForm& client, Registry& registry, AppMessenger& messenger,
                       const TimeSource& time, Ports ports)
    : QObject(&client), Client(client), Reg(registry), Messenger(messenger), Time(time), P(ports),
      Notices(&client) {
    TConnForm* conn = Client.connForm();
    Presence = std::make_unique<ServerPresence>(ServerPresence::Collaborators{
        Reg, Messenger, Notices, Time, [this] { return settings(); },
        nullptr, // the server's forwarding number is applied once the settings model exists
        [this] {
            if (TPropForm* props = Client.propForm())
                props->exec();
        }});
    Presence->setPort(P.presence);
    // The dialog's flag and the tray follow the presence; a server-up record from the listening
    // port marks the dialog's flag, which the presence follows.
    connect(Presence.get(), &ServerPresence::serverUpChanged, conn, &TConnForm::MarkServerUp);
    connect(conn, &TConnForm::serverUpChanged, Presence.get(),
            [this](bool up) { Presence->ServerUp = up; });
    connect(Presence.get(), &ServerPresence::accepted, this, [this, conn] {
        conn->hide();
        Client.show();
        Client.raise();
        Client.activateWindow();
    });
    connect(Presence.get(), &ServerPresence::beepWanted, this, [] { QApplication::beep(); });

    Check = std::make_unique<RegistrationCheck>(
        RegistrationCheck::Collaborators{Reg, Messenger, [this] { return runUserForm(); },
                                         [this](qint32 lastId) { Presence->setLastId(lastId); },
                                         [this] {
                                             if (Client.EndProcess)
                                                 Client.EndProcess(0);
                                         }});

    Manual = std::make_unique<ManualConnection>(ManualConnection::Collaborators{
        Messenger, [this] { return settings(); }, [this] { return CheckRegistered(); },
        [this] { return Presence->Send_Client_Up(true); }, [this] { Presence->Send_Client_Down(); },
        [this] { return Presence->ServerUp; }, [conn](bool on) { conn->ManualMode = on; }});

    connect(conn, &TConnForm::manualConnectionWanted, this, [this] { Manual->ManualBtnClick(); });
    conn->ManualDisconnectGuide = [this] { return Manual->ManualDisconnectGuide(); };
    connect(&Client, &TClientForm::userDetailsWanted, this, [this] { runUserForm(); });
}

ServerLink::~ServerLink() {
    if (TConnForm* conn = Client.connForm())
        conn->ManualDisconnectGuide = nullptr;
}

LiveSettings ServerLink::settings() const {
    return Client.propForm() ? Client.propForm()->settings() : LiveSettings();
}

bool ServerLink::runUserForm() {
    TSplashForm* wait = Client.splashForm();
    TUserForm form(UserRegistration::Collaborators{Reg, Messenger, Time,
                                                   [this] { return settings().ServerAddress; },
                                                   nullptr, // comes with the settings model
                                                   [wait](bool shown) {
                                                       if (!wait)
                                                           return;
                                                       wait->setVisible(shown);
                                                       if (shown)
                                                           wait->raise();
                                                   }},
                   &Client);
    form.setPort(P.registration);
    return form.exec() == mrOK;
}
