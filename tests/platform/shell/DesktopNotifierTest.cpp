// Notifications against a fake notification service on a private session bus of the test's own.
#include "platform/shell/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QTest>
#include <QVariantMap>
#include <gtest/gtest.h>

namespace {

// Stands in for the notification service. Each exported slot records its call, and Notify hands
// out ids from 101 upward in the order of calls.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        QString summary;
        QString body;
        QStringList actions;
        int timeout;
    };
    QList<Call> calls;
    QList<uint> closed;
    // By default only body and actions are offered, so no body markup is announced unless a test
    // adds it.
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

public Q_SLOTS:
    QStringList GetCapabilities() { return capabilities; }
    void CloseNotification(uint id) { closed.append(id); }
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap&, int timeout) {
        calls.append({app, summary, body, actions, timeout});
        return uint(100 + calls.size());
    }
};

// Starts a private dbus-daemon for each test and takes the bus address from the first line it
// prints. Each test gets fresh connection names, so Qt does not hand back a named connection left
// from an earlier test.
class PrivateBus : public testing::Test {
protected:
    void SetUp() override {
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address")});
        ASSERT_TRUE(daemon.waitForStarted(5000)) << "dbus-daemon (package dbus) is missing";
        ASSERT_TRUE(daemon.waitForReadyRead(5000));
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        ASSERT_FALSE(address.isEmpty());
        // count is static, so names differ across all tests in one process.
        name = QStringLiteral("client-%1").arg(++count);
    }
    void TearDown() override {
        // Both named connections are dropped before the daemon is stopped.
        QDBusConnection::disconnectFromBus(name);
        QDBusConnection::disconnectFromBus(name + QStringLiteral("-service"));
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
    QDBusConnection client() { return QDBusConnection::connectToBus(address, name); }
    // The fake takes the service's name on the bus.
    QDBusConnection serve(FakeNotifications& fake) {
        // The service side has a connection of its own, separate from the client's.
        QDBusConnection bus =
            QDBusConnection::connectToBus(address, name + QStringLiteral("-service"));
        EXPECT_TRUE(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fake,
                                       QDBusConnection::ExportAllSlots));
        EXPECT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
        return bus;
    }
    // Sends a signal on the notifications interface with an id and one more argument: a key string
    // for ActionInvoked, a reason number for NotificationClosed.
    static void emitSignal(QDBusConnection& bus, const char* member, uint id, const QVariant& arg) {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QLatin1String(member));
        signal << id << arg;
        bus.send(signal);
    }

    QProcess daemon;
    QString address;
    QString name;
    static inline int count = 0;
};

TEST_F(PrivateBus, TheNotificationCarriesItsActionsAndEachPickComesOnce) {
    FakeNotifications fake;
    QDBusConnection service = serve(fake);
    DesktopNotifier notifier(client());
    QStringList picked;
    notifier.notify(QStringLiteral("New voice message"), QStringLiteral("From Ann (555 1234)."),
                    {{QStringLiteral("play"), QStringLiteral("Play")},
                     {QStringLiteral("open"), QStringLiteral("Open")}},
                    [&](const QString& key) { picked.append(key); });
    // Waiting for open() to reach 1 gives the asynchronous Notify call time to reach the fake and
    // its reply time to come back.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.open() == 1; }, 5000));
    ASSERT_EQ(fake.calls.size(), 1);
    EXPECT_EQ(fake.calls[0].app, QStringLiteral("Nirvo"));
    EXPECT_EQ(fake.calls[0].summary, QStringLiteral("New voice message"));
    EXPECT_EQ(fake.calls[0].body, QStringLiteral("From Ann (555 1234)."));
    // Actions go over the bus as one flat list of key and label pairs, in the order given.
    EXPECT_EQ(fake.calls[0].actions, QStringList({QStringLiteral("play"), QStringLiteral("Play"),
                                                  QStringLiteral("open"), QStringLiteral("Open")}));

    // Id 999 was never issued to this notifier and must be ignored. 101 is the id the fake
    // returned for the first call.
    emitSignal(service, "ActionInvoked", 999, QStringLiteral("play")); // somebody else's
    emitSignal(service, "ActionInvoked", 101, QStringLiteral("play"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picked.isEmpty(); }, 5000));
    // A second action on the same notification must not reach the callback, so picked ends with
    // play alone.
    emitSignal(service, "ActionInvoked", 101, QStringLiteral("open"));
    QTest::qWait(200);
    EXPECT_EQ(picked, QStringList{QStringLiteral("play")});

    // A notification closed unanswered keeps nothing.
    notifier.notify(QStringLiteral("s"), QStringLiteral("b"), {},
                    [&](const QString& key) { picked.append(key); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.open() == 1; }, 5000));
    // Closed by the service with reason 2, the second notification (id 102) must drop out of
    // open().
    emitSignal(service, "NotificationClosed", 102, uint(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return notifier.open() == 0; }, 5000));
}

TEST_F(PrivateBus, CallerTextReachesAMarkupServiceEscaped) {
    const QString caller =
        QStringLiteral("A new telephone message from <b>55</b>&<i>x (Tom & Jerry).");
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup);
        FakeNotifications fake;
        if (markup)
            fake.capabilities << QStringLiteral("body-markup") << QStringLiteral("body-hyperlinks");
        QDBusConnection service = serve(fake);
        DesktopNotifier notifier(client());
        notifier.notify(QStringLiteral("New <voice> & message"), caller, {}, nullptr);
        notifier.notify(QStringLiteral("s"), caller, {}, nullptr); // the answer is kept
        ASSERT_TRUE(QTest::qWaitFor([&] { return fake.calls.size() == 2; }, 5000));
        // With body-markup, <, > and & in the body turn into entities. Without it the text goes
        // through as given.
        const QString expected =
            markup ? QStringLiteral(
                         "A new telephone message from &lt;b&gt;55&lt;/b&gt;&amp;&lt;i&gt;x "
                         "(Tom &amp; Jerry).")
                   : caller;
        EXPECT_EQ(fake.calls[0].body, expected);
        EXPECT_EQ(fake.calls[1].body, expected);
        EXPECT_EQ(fake.calls[0].summary, QStringLiteral("New <voice> & message"))
            << "the summary is plain text for every service";
        // Each pass disconnects both sides and renames the client, so the next pass opens new
        // connections against a new fake.
        QDBusConnection::disconnectFromBus(name);
        QDBusConnection::disconnectFromBus(name + QStringLiteral("-service"));
        name += QStringLiteral("x");
    }
}

TEST_F(PrivateBus, AClosedNotificationGoesAndItsActionNoLongerComes) {
    FakeNotifications fake;
    QDBusConnection service = serve(fake);
    DesktopNotifier notifier(client());
    QStringList picked;
    const auto pick = [&](const QString& key) { picked.append(key); };
    const quint64 shown = notifier.notify(QStringLiteral("s"), QStringLiteral("b"),
                                          {{QStringLiteral("play"), QStringLiteral("Play")}}, pick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notifier.open() == 1; }, 5000));
    // close with the id notify returned leads to CloseNotification for the service's id 101.
    notifier.close(shown);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.closed == QList<uint>{101}; }, 5000));
    EXPECT_EQ(notifier.open(), 0);
    // This action is for the closed notification and must not reach pick. The check comes after
    // the wait below.
    emitSignal(service, "ActionInvoked", 101, QStringLiteral("play"));

    // Closed while still on its way: it goes as soon as the service has shown it.
    const quint64 early = notifier.notify(QStringLiteral("s"), QStringLiteral("b"),
                                          {{QStringLiteral("play"), QStringLiteral("Play")}}, pick);
    // Closed before the Notify reply has given it an id, so the close waits until id 102 arrives.
    notifier.close(early);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.closed.size() == 2; }, 5000));
    EXPECT_EQ(fake.closed[1], 102u);
    emitSignal(service, "ActionInvoked", 102, QStringLiteral("play"));
    notifier.close(early); // twice, and one never made: nothing more happens
    notifier.close(999);
    QTest::qWait(200);
    EXPECT_TRUE(picked.isEmpty());
    // Repeated and unknown closes send no further CloseNotification.
    EXPECT_EQ(fake.closed.size(), 2);
    EXPECT_EQ(notifier.open(), 0);
}

TEST_F(PrivateBus, WithoutANotificationServiceNothingHappens) {
    // No fake is registered, so Notify gets no answer and nothing opens.
    DesktopNotifier notifier(client());
    bool picked = false;
    notifier.notify(QStringLiteral("s"), QStringLiteral("b"),
                    {{QStringLiteral("play"), QStringLiteral("Play")}},
                    [&](const QString&) { picked = true; });
    QTest::qWait(300);
    EXPECT_EQ(notifier.open(), 0);
    EXPECT_FALSE(picked);
    // Nor without any bus.
    DesktopNotifier unconnected(QDBusConnection(QStringLiteral("none")));
    unconnected.notify(QStringLiteral("s"), QStringLiteral("b"), {}, nullptr);
}

} // namespace

#include "DesktopNotifierTest.moc"
