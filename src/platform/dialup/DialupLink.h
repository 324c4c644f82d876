#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Dial-up error codes the program acts on, in the numbering the rest of the program (and its log)
// uses for dial-up failures.
namespace DialupError {
constexpr int AccessDenied = 5; // the stored credentials could not be read or kept
constexpr int BadNumber = 87;   // a number a modem cannot dial (the system's "invalid parameter")
constexpr int Pending = 600;    // operation pending: not a failure
constexpr int EntryNotFound = 623;
constexpr int LinkClosed = 628;         // the link ended (idle, time limit, killed)
constexpr int RemoteDisconnected = 629; // the far end or the modem ended the link
constexpr int PortFailed = 630;         // the modem's port failed or went away
constexpr int PortInUse = 633;          // the modem's port is held by another program
constexpr int UserDisconnected = 631;
constexpr int Hardware = 651; // the modem answered ERROR
constexpr int Busy = 676;
constexpr int NoAnswer = 678;
constexpr int NoCarrier = 679;
constexpr int NoDialtone = 680;
constexpr int ModemTimeout = 638; // the modem did not answer a command
constexpr int AuthenticationFailed = 691;
constexpr int NoSuchDevice = 692;
constexpr int Negotiation = 718;    // the PPP link could not be negotiated
constexpr int LinkNotStarted = 720; // pppd refused to start or to take its options
constexpr int NotAvailable = 1157;  // no dial-up networking on this machine
// Modems in countries that limit redials answer these instead of dialling; neither is a busy line.
constexpr int Delayed = 3001;     // too soon after failed calls to this number: try later
constexpr int Blacklisted = 3002; // too many failed calls to this number: the modem refuses it
} // namespace DialupError

// Connection progress states, numbered as the rest of the program expects.
namespace DialupState {
constexpr int OpenPort = 0;
constexpr int PortOpened = 1;
constexpr int ConnectDevice = 2;
constexpr int DeviceConnected = 3;
constexpr int AllDevicesConnected = 4;
constexpr int Authenticate = 5;
constexpr int Authenticated = 14;
constexpr int WaitForCallback = 17;
constexpr int Projected = 18;
constexpr int Connected = 8192;
constexpr int Disconnected = 8193;
} // namespace DialupState

// The user name and password stored for a dial-up entry (the password is empty unless one is
// saved), plus the callback number and domain the service keeps beside them.
struct DialParams {
    QString UserName;
    QString Password;
    QString CallbackNumber;
    QString Domain;
};

// One dial-up call at a time over the system's dial-up networking: what the connection dialog and
// the forwarding dials need of it. Results are 0 on success, else a DialupError code. Progress of a
// dial arrives as progress() signals from the event loop, each carrying a state and an error code
// (0 when none).
class DialupLink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DialupLink() override;

    // False when the machine cannot dial at all (every operation then fails with NotAvailable).
    virtual bool available() const = 0;
    // The entry's own telephone number: "area code, blank, number" for an entry that has an area
    // code, else the number alone.
    virtual int readEntryPhoneNumber(const QString& entry, QString& phoneNumber) = 0;
    virtual int readDialParams(const QString& entry, DialParams& params) = 0;
    virtual int storeDialParams(const QString& entry, const DialParams& params) = 0;
    // Hangs up any call still held, then starts dialling `entry` with `phoneNumber` in place of
    // the entry's own number. Returns at once; 0 when the dial was started.
    virtual int dial(const QString& entry, const QString& phoneNumber, const QString& userName,
                     const QString& password) = 0;
    // Returns only when the call is gone. Events keep being processed meanwhile, and progress()
    // keeps being signalled; the last one is the disconnected state.
    virtual void hangUp() = 0;
    // Whether a call (dialling or connected) is held.
    virtual bool inCall() const = 0;
    // The text for an error code.
    virtual QString errorText(int code) const = 0;
    // The kind of device the entry dials through ("modem"), empty when not known.
    virtual QString entryDeviceType(const QString& entry) const { return {}; }
    // The device the entry dials through (a path), empty when not known.
    virtual QString entryDevice(const QString& entry) const { return {}; }

    // Modem commands the following dials send after the modem's own reset and set-up, just
    // before the dial command (the forwarding dials want blind dialling and short tones). A reset
    // sent before the dial would undo anything sent ahead of it, so they travel with the dial.
    void setDialSetup(const QStringList& commands) { DialSetup = commands; }
    QStringList dialSetup() const { return DialSetup; }

Q_SIGNALS:
    void progress(int state, int error);

private:
    QStringList DialSetup;
};
