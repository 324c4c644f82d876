#include "shell/forms/ClientProgram.h"

#include "core/ActivityLog.h"
#include "line/dialup/NoDialupLink.h"
#include "line/sequences/LinePresence.h"
#include "line/sequences/TelephoneLine.h"
#include "platform/serial/LinuxSerialPorts.h"
#include "shell/forms/TClientForm.h"

namespace {
// Stands in for the server presence until it is built: a registered user, and the announcements
// logged instead of sent.
class UnwiredPresence : public LinePresence {
public:
    bool CheckRegistered() override { return true; }
    void Send_Client_Up() override { WriteLog(QStringLiteral("Client up not sent: no presence.")); }
    void Send_Client_Down() override {
        WriteLog(QStringLiteral("Client down not sent: no presence."));
    }
    void ManualConnection() override {}
    bool ManualDisconnectGuide() override { return true; }
};
} // namespace

ClientProgram::ClientProgram(Registry& registry, AppMessenger& messenger, Shell& shell,
                             ServicePlayers players, LineAdapters line)
    : Client(std::make_unique<TClientForm>(registry, messenger, shell)),
      Services(new ClientServices(*Client, registry, messenger, Time, players)) {
    Adapters = line;
    Client->LoadFolderTree = [this](TClientForm&) { Services->LoadFolderTree(); };
    Client->LoadPhonebook = [this](TClientForm&) { Services->LoadPhonebook(); };
    if (!Adapters.link) {
        OwnLink = std::make_unique<NoDialupLink>();
        Adapters.link = OwnLink.get();
    }
    if (!Adapters.ports) {
        OwnPorts = std::make_unique<LinuxSerialPorts>();
        Adapters.ports = OwnPorts.get();
    }
    if (!Adapters.presence) {
        OwnPresence = std::make_unique<UnwiredPresence>();
        Adapters.presence = OwnPresence.get();
    }
    Client->MakeLine = [this, &registry, &messenger](LineView& view) -> LineSequences& {
        Line = std::make_unique<TelephoneLine>(TelephoneLine::Parts{
            *Adapters.link, *Adapters.ports, view, *Client, registry, messenger, Time,
            *Adapters.presence,
            [this]() -> const LiveSettings& { return Client->liveSettings(); }});
        return Line->Sequences;
    };
}

ClientProgram::~ClientProgram() {
    // Windows may still log while they go; stop logging before the log itself goes. The line
    // goes after the windows that show it.
    Client.reset();
    Line.reset();
    InstallActivityLog(nullptr);
}

bool ClientProgram::Start(const QString& programDir, ServicePorts ports) {
    // The record port listens before the main window's creation steps; the voice port once those
    // have made the data folders its streams are written to. The banner ports (1812, 7310) come
    // with the banner.
    if (!Services->StartRecordPort(ports.records))
        return false;
    if (Client->FormCreate(Log, programDir) != TClientForm::StartResult::Ready)
        return false;
    Services->StartVoicePort(ports.streams);
    Client->CreateSecondaryForms();
    return true;
}
