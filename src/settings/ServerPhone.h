#pragma once

#include "server/records/PhoneNumber.h"
#include "settings/LiveSettings.h"

// Where the server's number is kept beside its area code and number: a prefix and a full number
// the server gave for a long-distance call (empty when it gave none).
namespace ServerPhoneKeys {
inline const QString Prefix = QStringLiteral("Server_Prefix");
inline const QString FullNumber = QStringLiteral("Server_Full_Number");
} // namespace ServerPhoneKeys

// The number calls are forwarded to, all four fields: the one dialled, sent in the client up and
// shown in the Properties.
inline Phone_Number_Type LiveServerPhone(const LiveSettings& s) {
    Phone_Number_Type phone(s.ServerAreaCode.trimmed(), s.ServerNumber.trimmed());
    phone.Prefix = s.ServerPrefix.trimmed().left(3);
    phone.FullNumber = s.ServerFullNumber.trimmed().left(16);
    return phone;
}
