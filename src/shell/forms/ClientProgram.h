#pragma once

#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "shell/services/ClientServices.h"

#include <QString>
#include <memory>

class AppMessenger;
class DialupLink;
class LinePresence;
class SerialPorts;
class TelephoneLine;
class Registry;
class Shell;
class TClientForm;

// What the telephone line runs on; null means the machine's own (tests and the demo pass
// theirs).
struct LineAdapters {
    DialupLink* link = nullptr;
    SerialPorts* ports = nullptr;
    LinePresence* presence = nullptr;
};

// The running program: the activity log and the main window with everything it owns, put
// together in the order the program starts.
class ClientProgram {
public:
    ClientProgram(Registry& registry, AppMessenger& messenger, Shell& shell,
                  ServicePlayers players = {}, LineAdapters line = {});
    ~ClientProgram();
    ClientProgram(const ClientProgram&) = delete;
    ClientProgram& operator=(const ClientProgram&) = delete;

    // Everything up to the message loop. `programDir` is the program file's folder; the working
    // folder must already be the program folder. False when the program cannot go on (the user
    // has been told why).
    bool Start(const QString& programDir, ServicePorts ports = {});

    TClientForm& client() { return *Client; }
    ActivityLog& log() { return Log; }
    ClientServices& services() { return *Services; }
    const TimeSource& time() const { return Time; }
    TelephoneLine& line() { return *Line; }

private:
    ActivityLog Log;
    TimeSource Time;
    std::unique_ptr<DialupLink> OwnLink;
    std::unique_ptr<SerialPorts> OwnPorts;
    std::unique_ptr<LinePresence> OwnPresence;
    LineAdapters Adapters;
    std::unique_ptr<TelephoneLine> Line;
    std::unique_ptr<TClientForm> Client;
    ClientServices* Services = nullptr; // owned by the main window
};
