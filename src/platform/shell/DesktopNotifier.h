#pragma once

#include "platform/shell/Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), which every current Linux desktop runs. The call never waits for the service.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    void notify(const QString& summary, const QString& body, const QList<NotifierAction>& actions,
                std::function<void(const QString& key)> picked) override;

    // Notifications whose action may still come.
    qsizetype open() const { return Picked.size(); }

private Q_SLOTS:
    // Slots by name: QDBusConnection::connect needs them so.
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    QDBusConnection Bus;
    QHash<uint, std::function<void(const QString&)>> Picked;
};
