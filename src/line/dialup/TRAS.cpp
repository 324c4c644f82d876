/*
 * Wraps a DialupLink. The public fields hold what the next dial uses, and the link's progress
 * notifications come back through progress. progress updates ConnectState, ConnectError and
 * StatusStr and raises the signals. Dial returns at once, so callers wait on those signals or
 * fields.
 */
#include "line/dialup/TRAS.h"

#include "line/dialup/RasStatus.h"
#include "platform/dialup/DialupLink.h"

TRAS::TRAS(DialupLink& link, QObject* parent) : QObject(parent), Link(link) {
    connect(&Link, &DialupLink::progress, this, &TRAS::progress);
    if (!Link.available())
        StatusStr = QStringLiteral("Dial-up networking is not available");
}

bool TRAS::available() const {
    return Link.available();
}

QString TRAS::EntryDevice() const {
    return Link.entryDevice(EntryName);
}

int TRAS::GetEntryProperties() {
    QString number;
    const int result = Link.readEntryPhoneNumber(EntryName, number);
    // PhoneNumber keeps its old value when the entry cannot be read.
    if (result == 0)
        PhoneNumber = number;
    return result;
}

int TRAS::GetDialParams() {
    DialParams params;
    const int result = Link.readDialParams(EntryName, params);
    if (result == 0) {
        UserName = params.UserName;
        Password = params.Password;
    }
    return result;
}

int TRAS::SetDialParams() {
    DialParams params;
    // Keep what the service stores beside the credentials.
    Link.readDialParams(EntryName, params);
    params.UserName = UserName;
    params.Password = Password;
    return Link.storeDialParams(EntryName, params);
}

int TRAS::Dial() {
    if (Link.inCall())
        HangUp();
    ConnectState = 0;
    // A stale error would end the next wait for this dial at once.
    ConnectError = 0;
    DeviceType = Link.entryDeviceType(EntryName);
    Link.setDialSetup(DialSetup);
    return Link.dial(EntryName, PhoneNumber, UserName, Password);
}

void TRAS::HangUp() {
    // Link.hangUp may deliver the disconnect progress before it returns. HangingUp lets progress
    // record that, so a disconnect raised during the hang-up is not raised a second time below.
    HangingUp = true;
    DisconnectSeen = false;
    Link.hangUp();
    HangingUp = false;
    ConnectState = 0;
    if (!DisconnectSeen)
        Q_EMIT OnDisconnect();
}

bool TRAS::InCall() const {
    return Link.inCall();
}

QString TRAS::ErrorText(int code) const {
    return Link.errorText(code);
}

void TRAS::progress(int state, int error) {
    // Only the low 16 bits are kept, so error 0x10277 gives ConnectError 631. When an error is
    // set, StatusStr becomes its text and none of the state-specific events is raised.
    ConnectError = error & 0xFFFF;
    if (error != 0) {
        ConnectState = state;
        StatusStr = ErrorText(ConnectError);
        Q_EMIT OnStateChanged();
        return;
    }
    ConnectState = state;
    StatusStr = RasStatusText(state, DeviceType, [this](int code) { return ErrorText(code); });
    Q_EMIT OnStateChanged();
    switch (state) {
    case 0:
        Q_EMIT OnAboutToOpenPort();
        break;
    case 17:
        Q_EMIT OnCallBack();
        break;
    case 8192:
        Q_EMIT OnConnect();
        break;
    case 8193:
        if (HangingUp)
            DisconnectSeen = true;
        Q_EMIT OnDisconnect();
        break;
    default:
        break;
    }
}
