#pragma once

#include "platform/dialup/DialupLink.h"

// The link of a machine that cannot dial: every operation fails with NotAvailable, so the
// sequences report it through their usual error paths.
class NoDialupLink : public DialupLink {
public:
    using DialupLink::DialupLink;
    bool available() const override { return false; }
    int readEntryPhoneNumber(const QString&, QString&) override {
        return DialupError::NotAvailable;
    }
    int readDialParams(const QString&, DialParams&) override { return DialupError::NotAvailable; }
    int storeDialParams(const QString&, const DialParams&) override {
        return DialupError::NotAvailable;
    }
    int dial(const QString&, const QString&, const QString&, const QString&) override {
        return DialupError::NotAvailable;
    }
    void hangUp() override {}
    bool inCall() const override { return false; }
    QString errorText(int code) const override {
        return code == DialupError::NotAvailable
                   ? QStringLiteral("Dial-up networking is not available on this machine.")
                   : QStringLiteral("Dial-up error %1").arg(code);
    }
};
