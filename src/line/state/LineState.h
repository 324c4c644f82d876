#pragma once

#include <QObject>

class Registry;

// The flags the connect and disconnect sequences, the listening port and the server presence
// share for the whole run. Built before the listening port opens, so a record that arrives
// while start-up is still showing a box always finds them.
class LineState : public QObject {
    Q_OBJECT
public:
    // FollowMeOn starts from the registry: a run that ended while the line was still forwarded
    // left `Follow_Me` = "Set" behind, and the first disconnect of this run cancels the
    // forwarding. Reading never creates the key.
    explicit LineState(const Registry& registry, QObject* parent = nullptr);

    // The home line is believed forwarded to the server.
    bool FollowMeOn() const { return FollowMe; }
    // The server answered the last client-up or alive message, or said it is up.
    bool ServerUp() const { return Up; }
    // False while a voice message is on its way.
    bool CanDisconnect() const { return Disconnectable; }
    // The user went online by hand; nothing clears it within a run.
    bool ManualMode() const { return Manual; }

    void SetFollowMeOn(bool on);
    // Sets ServerUp; the tray follows through serverUpChanged.
    void SetServerUp(bool up);
    // The server said it is up.
    void MarkServerUp() { SetServerUp(true); }
    void SetCanDisconnect(bool value);
    void SetManualMode(bool manual);

Q_SIGNALS:
    // Each is sent on every set, changed or not: the tray picture is set again on every report.
    void followMeOnChanged(bool on);
    void serverUpChanged(bool up);
    void canDisconnectChanged(bool value);
    void manualModeChanged(bool manual);

private:
    bool FollowMe = false;
    bool Up = false;
    bool Disconnectable = true;
    bool Manual = false;
};
