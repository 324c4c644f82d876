#include "shell/forms/ClientProgram.h"

#include "extras/forms/Extras.h"
#include "line/forms/TConnForm.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/TClientForm.h"

ClientProgram::ClientProgram(Registry& registry, AppMessenger& messenger, Shell& shell,
                             ServicePlayers players)
    : Client(std::make_unique<TClientForm>(registry, messenger, shell)),
      Services(new ClientServices(*Client, registry, messenger, Time, players)), Reg(registry),
      Messenger(messenger), Desktop(shell) {
    Client->LoadFolderTree = [this](TClientForm&) { Services->LoadFolderTree(); };
    Client->LoadPhonebook = [this](TClientForm&) { Services->LoadPhonebook(); };
}

ClientProgram::~ClientProgram() {
    // Windows may still log while they go; stop logging before the log itself goes.
    Client.reset();
    InstallActivityLog(nullptr);
}

bool ClientProgram::Start(const QString& programDir, ServicePorts ports) {
    // The record port listens before the main window's creation steps; the voice and banner ports
    // once those have made the data folders their streams are written to.
    if (!Services->StartRecordPort(ports.records))
        return false;
    if (Client->FormCreate(Log, programDir) != TClientForm::StartResult::Ready)
        return false;
    Services->StartVoicePort(ports.streams);
    Client->CreateSecondaryForms();
    StartExtras(programDir, ports);
    return true;
}

void ClientProgram::StartExtras(const QString& programDir, ServicePorts ports) {
    TClientForm* client = Client.get();
    ExtraFeatures = std::make_unique<Extras>(
        Extras::Collaborators{*client, Reg, Messenger, Desktop, Time,
                              [client] { return client->propForm()->settings().SMTP; },
                              [client] { return client->propForm()->settings().ServerAddress; },
                              [client] { return client->connForm()->DisconnectAll(); },
                              [client](int code) {
                                  if (client->EndProcess)
                                      client->EndProcess(code);
                              },
                              QStringLiteral("dat"), programDir});
    Extras* extras = ExtraFeatures.get();
    Services->VersionNotice = [extras](const Version_Type& version, const QHostAddress& from) {
        extras->HandleVersion(version, from);
    };
    Client->InviteAFriend = [extras] { extras->SendE1Click(); };
    extras->StartBannerPorts({ports.banner, ports.picture});
}
