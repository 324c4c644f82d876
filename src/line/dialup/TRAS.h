#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class DialupLink;
struct DialParams;

// The dial-up component both the internet dial and the forwarding dials go through. It keeps the
// entry, the number the next dial uses, the credentials and the last progress of the call, and
// raises one event per progress notification plus one for the states the program acts on.
class TRAS : public QObject {
    Q_OBJECT
public:
    explicit TRAS(DialupLink& link, QObject* parent = nullptr);

    QString EntryName;
    QString PhoneNumber; // dialled in place of the entry's own number
    QString UserName;
    QString Password;
    QString DeviceType; // lower-cased into the dialling texts when known
    // Modem commands the next dials send after the modem's reset, before dialling.
    QStringList DialSetup;
    QString StatusStr;
    int ConnectError = 0; // error carried by the last progress notification, 0 when none
    int ConnectState = 0; // last progress state; 0 before a dial and after a hang-up

    bool available() const;
    // The device EntryName dials through, empty when not known.
    QString EntryDevice() const;
    // Loads the entry's own number into PhoneNumber; 0 on success.
    int GetEntryProperties();
    // Loads the entry's stored user name and password; 0 on success.
    int GetDialParams();
    // Stores UserName and Password for the entry; 0 on success.
    int SetDialParams();
    // Starts dialling EntryName with PhoneNumber and the credentials; returns at once, 0 when the
    // dial was started. Any call still held is hung up first.
    int Dial();
    // Returns when the call is gone; progress keeps arriving meanwhile. Ends with ConnectState 0
    // and the disconnect event.
    void HangUp();
    // Whether the link still holds a call (it may, before the first progress has arrived).
    bool InCall() const;
    QString ErrorText(int code) const;

Q_SIGNALS:
    void OnStateChanged();
    void OnAboutToOpenPort();
    void OnCallBack();
    void OnConnect();
    void OnDisconnect();

private:
    void progress(int state, int error);

    DialupLink& Link;
    bool HangingUp = false;
    bool DisconnectSeen = false;
};
