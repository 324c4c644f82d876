/*
 * Implements DialupLink for tests without any modem. Its public fields set what each call returns,
 * dial() and hangUp() leave a record the test can inspect, and emitProgress() lets the test drive
 * the progress signal by hand. dial() marks a call as held only when dialResult is 0. hangUp()
 * emits Disconnected only while a call is held, so a test sees that signal once after a dial that
 * returned 0, and not again until another such dial.
 */
#pragma once

#include "platform/dialup/DialupLink.h"

#include <QHash>
#include <QList>

// Dial-up for tests: records every dial and hang-up; the test plays the progress with emitProgress.
class FakeDialupLink : public DialupLink {
public:
    struct Dial {
        QString entry;
        QString phoneNumber;
        QString userName;
        QString password;
        QStringList setup; // the dial set-up asked for
    };

    bool isAvailable = true;
    int dialResult = 0;                   // what dial() returns
    int readParamsResult = 0;             // what readDialParams() returns
    QHash<QString, QString> entryNumbers; // entry -> its own number
    QHash<QString, QString> deviceTypes;  // entry -> its device type
    QHash<QString, QString> devices;      // entry -> the device it dials through
    QHash<QString, DialParams> params;    // entry -> stored dial parameters
    QList<Dial> dials;
    int hangUps = 0;
    bool holding = false;

    bool available() const override { return isAvailable; }
    int readEntryPhoneNumber(const QString& entry, QString& phoneNumber) override {
        if (!isAvailable)
            return DialupError::NotAvailable;
        phoneNumber = entryNumbers.value(entry);
        return 0;
    }
    QString entryDeviceType(const QString& entry) const override {
        return deviceTypes.value(entry);
    }
    QString entryDevice(const QString& entry) const override { return devices.value(entry); }
    int readDialParams(const QString& entry, DialParams& out) override {
        if (!isAvailable)
            return DialupError::NotAvailable;
        // A nonzero readParamsResult leaves `out` exactly as the caller passed it in.
        if (readParamsResult == 0)
            out = params.value(entry);
        return readParamsResult;
    }
    int storeDialParams(const QString& entry, const DialParams& in) override {
        if (!isAvailable)
            return DialupError::NotAvailable;
        params.insert(entry, in);
        return 0;
    }
    int dial(const QString& entry, const QString& phoneNumber, const QString& userName,
             const QString& password) override {
        if (!isAvailable)
            return DialupError::NotAvailable;
        // Every attempt made while available is recorded, even one that then fails through
        // dialResult, together with what dialSetup() returns at that moment.
        dials.append({entry, phoneNumber, userName, password, dialSetup()});
        if (dialResult == 0)
            holding = true;
        return dialResult;
    }
    void hangUp() override {
        ++hangUps;
        // holding is cleared before the signal goes out, so a slot that calls inCall() or hangUp()
        // again sees no call and causes no second Disconnected.
        const bool held = holding;
        holding = false;
        if (held)
            Q_EMIT progress(DialupState::Disconnected, 0);
    }
    bool inCall() const override { return holding; }
    QString errorText(int code) const override { return QStringLiteral("Error %1").arg(code); }

    void emitProgress(int state, int error = 0) { Q_EMIT progress(state, error); }
};
