#pragma once

#include "extras/invite/SmtpSender.h"
#include "messages/export/ExportNames.h"

#include <QString>
#include <QStringList>

class Registry;

// Where new messages are mailed to and through which server. Kept in the settings hive so that
// an administrator can prepare it like every other setting; the password is not among them (it
// lives in the keyring).
struct ForwardSettings {
    static inline const QString Key = QStringLiteral("Software\\Nirvo\\Forward");
    static constexpr quint16 DefaultPort = 587;

    bool enabled = false;
    QStringList to;
    QString from;
    QString server;
    quint16 port = DefaultPort;
    SmtpSender::Security security = SmtpSender::Security::StartTls;
    QString user;
    ExportFormat format = ExportFormat::Wav;
    // Certificates to trust for a relay with a private certificate (value `CAFile`, set by an
    // administrator only); empty: the system's.
    QString caFile;

    // What the hive holds; missing or unreadable values keep their defaults.
    static ForwardSettings load(const Registry& registry);
    bool save(Registry& registry) const;

    // Ready to send: switched on with a server, a sender and at least one recipient.
    bool complete() const {
        return enabled && !server.isEmpty() && !from.isEmpty() && !to.isEmpty();
    }

    static QString securityName(SmtpSender::Security security);
    static std::optional<SmtpSender::Security> securityNamed(const QString& name);
    // The first address that could not stand in an envelope or a header as it is; empty when
    // all can.
    static QString badAddress(const QStringList& addresses);
    // "a@x, b@y" or one per line: the addresses, trimmed, empty ones left out.
    static QStringList splitAddresses(const QString& text);
};
