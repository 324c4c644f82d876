/*
 * Maps the e-mail forwarding settings to and from the settings hive under Key and checks addresses
 * typed for them. load reads each value on its own and keeps the struct's default when a value is
 * missing, out of range or has an unknown name. save writes every value except CAFile, which is
 * only ever read. securityName and securityNamed turn the SMTP security mode into a stored word
 * and back, and splitAddresses and badAddress turn free text into a checked recipient list.
 */
#include "messages/forward/ForwardSettings.h"

#include "extras/invite/InvitationMail.h"
#include "platform/registry/Registry.h"

#include <QRegularExpression>

QString ForwardSettings::securityName(SmtpSender::Security security) {
    switch (security) {
    case SmtpSender::Security::None:
        return QStringLiteral("none");
    case SmtpSender::Security::StartTls:
        return QStringLiteral("starttls");
    case SmtpSender::Security::Tls:
        return QStringLiteral("tls");
    }
    // Reached only for a value outside the three named modes, which is stored as the StartTls
    // name.
    return QStringLiteral("starttls");
}

// The reverse of securityName: the name is trimmed and compared without case, so " TLS " gives
// Tls; any other word gives nullopt so the caller can keep its own default.
std::optional<SmtpSender::Security> ForwardSettings::securityNamed(const QString& name) {
    for (auto s :
         {SmtpSender::Security::None, SmtpSender::Security::StartTls, SmtpSender::Security::Tls})
        if (name.trimmed().compare(securityName(s), Qt::CaseInsensitive) == 0)
            return s;
    return std::nullopt;
}

QStringList ForwardSettings::splitAddresses(const QString& text) {
    QStringList out;
    // Commas, semicolons and line breaks all separate, so "a@x; b@y\nc@z" gives three addresses.
    static const QRegularExpression separators(QStringLiteral("[,;\\r\\n]"));
    for (const QString& part : text.split(separators, Qt::SkipEmptyParts)) {
        const QString address = part.trimmed();
        // SkipEmptyParts only drops parts that are empty before trimming; a part of spaces, as in
        // "a@x, ,b@y", becomes empty here and is left out.
        if (!address.isEmpty())
            out.append(address);
    }
    return out;
}

ForwardSettings ForwardSettings::load(const Registry& registry) {
    ForwardSettings s;
    auto text = [&](const char* name) { return registry.readString(Key, QLatin1String(name)); };
    // Only "YES", in any case, switches forwarding on; any other stored text turns it off.
    if (auto v = text("Enabled"))
        s.enabled = v->trimmed().compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0;
    if (auto v = text("To"))
        s.to = splitAddresses(*v);
    if (auto v = text("From"))
        s.from = v->trimmed();
    if (auto v = text("Server"))
        s.server = v->trimmed();
    // A port of 0, a negative one or one above 65535 is ignored, so the default 587 stays.
    if (auto v = registry.readInteger(Key, QStringLiteral("Port")); v && *v > 0 && *v <= 65535)
        s.port = quint16(*v);
    if (auto v = text("Security"))
        s.security = securityNamed(*v).value_or(s.security);
    if (auto v = text("User"))
        s.user = *v;
    if (auto v = text("CAFile"))
        s.caFile = v->trimmed();
    if (auto v = text("Format"))
        s.format = ExportNames::formatNamed(v->trimmed()).value_or(s.format);
    return s;
}

bool ForwardSettings::save(Registry& registry) const {
    if (!registry.openKey(Key, true))
        return false;
    // Each write comes first and is then joined with `&& ok`, so one failed write does not skip
    // the later ones, and the result is false if any write failed.
    bool ok = registry.writeString(Key, QStringLiteral("Enabled"),
                                   enabled ? QStringLiteral("YES") : QStringLiteral("NO"));
    ok = registry.writeString(Key, QStringLiteral("To"), to.join(QStringLiteral(","))) && ok;
    ok = registry.writeString(Key, QStringLiteral("From"), from) && ok;
    ok = registry.writeString(Key, QStringLiteral("Server"), server) && ok;
    ok = registry.writeInteger(Key, QStringLiteral("Port"), port) && ok;
    ok = registry.writeString(Key, QStringLiteral("Security"), securityName(security)) && ok;
    ok = registry.writeString(Key, QStringLiteral("User"), user) && ok;
    ok = registry.writeString(Key, QStringLiteral("Format"), ExportNames::formatName(format)) && ok;
    return ok;
}

QString ForwardSettings::badAddress(const QStringList& addresses) {
    // The first offender wins. An empty entry is reported as "(empty)" so callers, who treat an
    // empty result as success, still see a failure. An empty list returns empty.
    for (const QString& address : addresses)
        if (address.isEmpty() || !InvitationMail::IsSafeSender(address))
            return address.isEmpty() ? QStringLiteral("(empty)") : address;
    return {};
}
