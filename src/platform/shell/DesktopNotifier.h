#pragma once

#include "platform/shell/Notifier.h"

#include <QDBusConnection>
#include <QHash>
#include <QObject>
#include <QSet>
#include <optional>

// Notifications through the desktop's notification service (org.freedesktop.Notifications on the
// session bus), which every current Linux desktop runs. The calls never wait for the service.
class DesktopNotifier : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);
    ~DesktopNotifier() override;

    quint64 notify(const QString& summary, const QString& body,
                   const QList<NotifierAction>& actions,
                   std::function<void(const QString& key)> picked) override;
    void close(quint64 notification) override;

    // Notifications whose action may still come.
    qsizetype open() const { return Picked.size(); }

    // The body as a service reads it: a service that takes markup in the body reads "<b>" and
    // "&" as markup, so plain text is escaped for it.
    static QString bodyFor(const QString& plainText, bool serviceTakesMarkup);

private Q_SLOTS:
    // Slots by name: QDBusConnection::connect needs them so.
    void actionInvoked(uint id, const QString& key);
    void notificationClosed(uint id, uint reason);

private:
    struct Pending {
        quint64 handle;
        QString summary;
        QString body;
        QStringList actions;
        std::function<void(const QString&)> picked;
    };
    void send(Pending notification, bool markup);
    void closeId(uint id);

    QDBusConnection Bus;
    // What the service said of markup; asked again until it has answered once.
    std::optional<bool> Markup;
    quint64 LastHandle = 0;
    QHash<uint, std::function<void(const QString&)>> Picked;
    QHash<quint64, uint> Ids;     // handle -> the service's id, while shown
    QSet<quint64> InFlight;       // sent, the service's id not known yet
    QSet<quint64> CloseWhenShown; // of those, the ones closed meanwhile
};
