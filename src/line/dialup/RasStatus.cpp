/*
 * Turns a connection progress state into the text shown to the user. States 2 and 3 get the device
 * type added, others come from a fixed table, and the rest fall back to the caller's error text or
 * an "Unknown State" text.
 */
#include "line/dialup/RasStatus.h"

#include <QHash>

namespace {

const QHash<int, QString>& plainTexts() {
    // Built once, on first use. States 7 and 9 have no entry here, so they read "Unknown State -
    // 7" and "Unknown State - 9".
    static const QHash<int, QString> texts = {
        {0, QStringLiteral("Opening Serial Port")},
        {1, QStringLiteral("Serial Port Opened")},
        {4, QStringLiteral("Connected/Negotiation")},
        {5, QStringLiteral("Validating User and Password")},
        {6, QStringLiteral("Authentication Notification")},
        {8, QStringLiteral("Authentication Call Back")},
        {10, QStringLiteral("Projection Started")},
        {11, QStringLiteral("Calculating Link speed")},
        {12, QStringLiteral("Authentication acknowledged")},
        {13, QStringLiteral("Reauthenticating")},
        {14, QStringLiteral("Login Authenticated")},
        {15, QStringLiteral("Preparing for Callback")},
        {16, QStringLiteral("Waiting for Modem Reset")},
        {17, QStringLiteral("Waiting for Callback")},
        {18, QStringLiteral("Projection Completion")},
        {19, QStringLiteral("Start Authentication")},
        {20, QStringLiteral("Callback Complete")},
        {21, QStringLiteral("Logon to Network")},
        {8192, QStringLiteral("Connected/Online")},
        {8193, QStringLiteral("Disconnected/Offline")},
    };
    return texts;
}

} // namespace

QString RasStatusText(int state, const QString& deviceType,
                      const std::function<QString(int)>& errorText) {
    if (state == 2 || state == 3) {
        QString text = state == 2 ? QStringLiteral("Connecting/Dialling")
                                  : QStringLiteral("Connected/Answered");
        if (!deviceType.isEmpty())
            text += QStringLiteral(" (") + deviceType.toLower() + QLatin1Char(')');
        return text;
    }
    // The table is searched before the 601 test, so 8192 and 8193 get their own texts rather than
    // being passed on as error codes.
    const auto it = plainTexts().constFind(state);
    if (it != plainTexts().constEnd())
        return *it;
    if (state >= 601)
        return errorText(state);
    return QStringLiteral("Unknown State - ") + QString::number(state);
}
