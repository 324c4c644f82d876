// The tray item against a fake StatusNotifierWatcher and a host reading it, on a session bus of
// the test's own.
#include "platform/tray/StatusNotifierItem.h"
#include "platform/tray/TrayDBusTypes.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString ItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString MenuInterface = QStringLiteral("com.canonical.dbusmenu");

// A host's slot for the item's NewStatus signal.
class StatusListener : public QObject {
    Q_OBJECT
public:
    // NewStatus values in the order the host received them.
    QStringList statuses;
public Q_SLOTS:
    void newStatus(const QString& status) { statuses.append(status); }
};

class TrayItemTest : public testing::Test {
protected:
    // An empty bus address means the private daemon never started, so the test stops with the
    // reason. The tray D-Bus types are registered before the item is built on its own connection
    // to that bus.
    void SetUp() override {
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon (package dbus) did not start";
        registerTrayDBusTypes();
        itemBus = bus.connect();
        item = std::make_unique<StatusNotifierItem>(itemBus, QStringLiteral("nirvo"),
                                                    QStringLiteral("Nirvo"));
    }
    // The item is destroyed explicitly here, while the fixture's bus connection still exists.
    void TearDown() override { item.reset(); }

    PrivateSessionBus bus;
    // Replaced in SetUp by the connection opened on the test's private bus.
    QDBusConnection itemBus{QString()};
    std::unique_ptr<StatusNotifierItem> item;
};

// Every pixel has the same colour, so the first four bytes of any pixmap made from it show how one
// pixel is encoded.
QImage square(int size, QRgb colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

TEST_F(TrayItemTest, RegistersWithAWatcherThereAtStartOneStartedLateAndOneStartedAgain) {
    // The spy is attached before the item is wanted, so it records every change in whether the
    // item is shown.
    QSignalSpy shown(item.get(), &TrayItem::shownChanged);
    // Not wanted yet: a watcher present gets nothing.
    auto first = std::make_unique<TrayPanel>(bus);
    // The wait gives any registration time to reach the watcher before the test checks that none
    // came.
    QTest::qWait(50);
    EXPECT_TRUE(first->watcher.registrations.isEmpty());

    // At start.
    item->setWanted(true);
    EXPECT_TRUE(item->isShown()) << "a watcher is there: no second icon of the toolkit's wanted";
    ASSERT_TRUE(first->registered(1));
    EXPECT_EQ(first->watcher.registrations[0].service, item->serviceName());
    EXPECT_EQ(first->watcher.registrations[0].sender, itemBus.baseService());
    EXPECT_TRUE(itemBus.interface()->isServiceRegistered(item->serviceName()));

    // The panel ends: the item is not shown until another comes.
    first.reset();
    // The item learns that the watcher is gone only through the bus, so the test waits for the
    // change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->isShown(); }, 5000));
    // Started again (a new process, the same name).
    TrayPanel second(bus);
    ASSERT_TRUE(second.registered(1));
    EXPECT_TRUE(item->isShown());
    EXPECT_EQ(second.watcher.registrations[0].service, item->serviceName());
    // Three changes in order: shown at setWanted, hidden when the first panel ends, shown again
    // when the second one registers.
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0][0].toBool(), true);
    EXPECT_EQ(shown[1][0].toBool(), false);
    EXPECT_EQ(shown[2][0].toBool(), true);

    // Taken away: the bus name the watcher follows is given up.
    item->setWanted(false);
    EXPECT_FALSE(item->isShown());
    // Giving up the name is seen from the watcher's side of the bus, so the test waits until that
    // connection no longer finds it registered.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !second.bus.interface()->isServiceRegistered(item->serviceName()); }, 5000));
}

TEST_F(TrayItemTest, AWatcherStartedAfterTheProgramGetsTheItemAndARefusalIsNoShowing) {
    item->setWanted(true);
    QTest::qWait(50);
    // No watcher exists yet, so wanting the item does not make it shown.
    EXPECT_FALSE(item->isShown());
    QSignalSpy shown(item.get(), &TrayItem::shownChanged);
    {
        TrayPanel late(bus);
        ASSERT_TRUE(late.registered(1));
        EXPECT_TRUE(item->isShown());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return !item->isShown(); }, 5000));

    // A watcher that will not take the item: it counts as not shown.
    TrayPanel refusing(bus);
    refusing.watcher.refuse = true;
    // The flag is set before the event loop runs again, so the item's first call meets it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.size() >= 4; }, 5000));
    EXPECT_FALSE(item->isShown());
}

TEST_F(TrayItemTest, AWatcherWithoutAPanelToDrawTheItemIsNoShowingUntilOneComes) {
    TrayPanel bare(bus);
    // With no host, the watcher accepts the registration but nothing can draw the item, so the
    // item must count itself as not shown.
    bare.watcher.host = false;
    item->setWanted(true);
    ASSERT_TRUE(bare.registered(1));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item->isShown(); }, 5000));
    bare.watcher.host = true;
    // Announcing a host makes the item check again and become shown. The unregistered signal below
    // hides it again.
    Q_EMIT bare.watcher.StatusNotifierHostRegistered();
    EXPECT_TRUE(QTest::qWaitFor([&] { return item->isShown(); }, 5000));
    bare.watcher.host = false;
    Q_EMIT bare.watcher.StatusNotifierHostUnregistered();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !item->isShown(); }, 5000));
    // Hosts coming and going change only the shown state. The item does not register a second
    // time.
    EXPECT_EQ(bare.watcher.registrations.size(), 1);
}

TEST_F(TrayItemTest, AHostReadsStatusIconsAndToolTip) {
    TrayPanel panel(bus);
    item->setWanted(true);
    ASSERT_TRUE(panel.registered(1));
    const QString service = item->serviceName();

    // Icon pixmaps come in three sizes, and the test checks below that they arrive in the order
    // given.
    item->setIcon({QStringLiteral("com.example.nirvo-tray-online"),
                   {square(16, qRgba(255, 0, 0, 255)), square(32, qRgba(0, 0, 255, 128)),
                    square(128, qRgba(0, 255, 0, 255))}});
    item->setAttentionIcon({QStringLiteral("com.example.nirvo-tray-newmsg"), {square(22, 0)}});
    item->setToolTip(QStringLiteral("Nirvo (online)"), QStringLiteral("2 new messages"));

    EXPECT_EQ(panel.itemProperty(QStringLiteral("Id")).toString(), QStringLiteral("nirvo"));
    EXPECT_EQ(panel.itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(panel.itemProperty(QStringLiteral("IconName")).toString(),
              QStringLiteral("com.example.nirvo-tray-online"));
    EXPECT_EQ(panel.itemProperty(QStringLiteral("AttentionIconName")).toString(),
              QStringLiteral("com.example.nirvo-tray-newmsg"));
    EXPECT_EQ(panel.itemProperty(QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/MenuBar"));
    const SniPixmapList pixmaps = panel.iconPixmap();
    ASSERT_EQ(pixmaps.size(), 3);
    EXPECT_EQ(pixmaps[0].width, 16);
    EXPECT_EQ(pixmaps[2].height, 128);
    for (const SniPixmap& pixmap : pixmaps)
        EXPECT_EQ(pixmap.bytes.size(), pixmap.width * pixmap.height * 4);
    // ARGB in network byte order, alpha unmultiplied.
    EXPECT_EQ(pixmaps[0].bytes.left(4), QByteArray("\xff\xff\x00\x00", 4));
    // The half-transparent blue pixel, qRgba(0, 0, 255, 128), comes out as 80 00 00 ff. Blue stays
    // ff because alpha is not multiplied into the colour. The opaque red above gives ff ff 00 00.
    EXPECT_EQ(pixmaps[1].bytes.left(4), QByteArray("\x80\x00\x00\xff", 4));
    const SniToolTip tip = panel.toolTip();
    EXPECT_EQ(tip.title, QStringLiteral("Nirvo (online)"));
    EXPECT_EQ(tip.text, QStringLiteral("2 new messages"));

    // Asking for attention tells the hosts, which read the state anew.
    StatusListener listener;
    // The listener subscribes on the panel's connection, as a separate host would, so only signals
    // that really crossed the bus are counted.
    ASSERT_TRUE(panel.bus.connect(service, QStringLiteral("/StatusNotifierItem"), ItemInterface,
                                  QStringLiteral("NewStatus"), &listener,
                                  SLOT(newStatus(QString))));
    item->setStatus(TrayItem::Status::NeedsAttention);
    EXPECT_EQ(panel.itemProperty(QStringLiteral("Status")).toString(),
              QStringLiteral("NeedsAttention"));
    item->setStatus(TrayItem::Status::Active);
    EXPECT_EQ(panel.itemProperty(QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    // Both status changes produce a NewStatus signal, in the order they were set.
    EXPECT_TRUE(QTest::qWaitFor([&] { return listener.statuses.size() == 2; }, 5000));
    EXPECT_EQ(listener.statuses,
              QStringList({QStringLiteral("NeedsAttention"), QStringLiteral("Active")}));

    // The host's click.
    QSignalSpy activated(item.get(), &TrayItem::activated);
    // Activate carries the click position; the item turns the call into exactly one activated
    // signal.
    panel.call(QStringLiteral("/StatusNotifierItem"), ItemInterface, QStringLiteral("Activate"),
               {10, 10});
    EXPECT_TRUE(QTest::qWaitFor([&] { return activated.size() == 1; }, 5000));
}

TEST_F(TrayItemTest, TheMenuShowsItsEntriesAndOnlyEnabledOnesAreTriggered) {
    TrayPanel panel(bus);
    item->setWanted(true);
    ASSERT_TRUE(panel.registered(1));
    // Each entry gives a label, whether it is enabled, and whether it is a separator. The entries
    // get ids 1 to 5, and id 0 is the root.
    item->setMenu({{QStringLiteral("&Open Nirvo"), true, false},
                   {QString(), true, true},
                   {QStringLiteral("&Connect"), true, false},
                   {QStringLiteral("&Disconnect"), false, false},
                   {QStringLiteral("Save && go_on"), true, false}});

    uint revision = 0;
    DBusMenuLayout root = panel.layout(&revision);
    EXPECT_EQ(root.id, 0);
    EXPECT_EQ(root.properties.value(QStringLiteral("children-display")).toString(),
              QStringLiteral("submenu"));
    ASSERT_EQ(root.children.size(), 5);
    // Mnemonics are turned into the dbusmenu form: a single ampersand becomes an underscore, a
    // doubled ampersand becomes a plain ampersand, and an underscore is doubled.
    const std::tuple<QString, QString, bool> expected[] = {
        {QStringLiteral("_Open Nirvo"), QString(), true},
        {QString(), QStringLiteral("separator"), true},
        {QStringLiteral("_Connect"), QString(), true},
        {QStringLiteral("_Disconnect"), QString(), false},
        {QStringLiteral("Save & go__on"), QString(), true},
    };
    for (int i = 0; i < 5; ++i) {
        const auto& [label, type, enabled] = expected[i];
        const QVariantMap& p = root.children[i].properties;
        EXPECT_EQ(root.children[i].id, i + 1);
        EXPECT_EQ(p.value(QStringLiteral("label")).toString(), label) << i;
        EXPECT_EQ(p.value(QStringLiteral("type")).toString(), type) << i;
        // Only ordinary entries are checked for enabled, because a separator's enabled value is
        // not part of what is expected.
        if (type.isEmpty()) {
            EXPECT_EQ(p.value(QStringLiteral("enabled")).toBool(), enabled) << i;
        }
    }

    QSignalSpy triggered(item.get(), &TrayItem::menuTriggered);
    // Ids 4, the disabled Disconnect, 2, the separator, and 99, which does not exist, are ignored.
    // Only id 3, Connect, triggers, and it reports the entry index 2, its id minus one.
    panel.clickMenu(4); // disabled
    panel.clickMenu(2); // separator
    panel.clickMenu(99);
    panel.clickMenu(3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered.size() >= 1; }, 5000));
    // The short wait lets a wrongly triggered ignored click show up before the count of exactly
    // one is checked.
    QTest::qWait(20);
    ASSERT_EQ(triggered.size(), 1);
    EXPECT_EQ(triggered[0][0].toInt(), 2);

    // An entry switched on: a new revision with the entry enabled, and it can be clicked.
    QList<TrayItem::MenuEntry> entries = {{QStringLiteral("&Open Nirvo"), true, false},
                                          {QString(), true, true},
                                          {QStringLiteral("&Connect"), false, false},
                                          {QStringLiteral("&Disconnect"), true, false},
                                          {QStringLiteral("Save && go_on"), true, false}};
    item->setMenu(entries);
    uint after = 0;
    root = panel.layout(&after);
    // Changing the menu raises the layout revision, so hosts know to read the menu again.
    EXPECT_GT(after, revision);
    EXPECT_FALSE(root.children[2].properties.value(QStringLiteral("enabled")).toBool());
    EXPECT_TRUE(root.children[3].properties.value(QStringLiteral("enabled")).toBool());
    // Id 4, Disconnect, is enabled now, so the click goes through and reports index 3.
    panel.clickMenu(4);
    ASSERT_TRUE(QTest::qWaitFor([&] { return triggered.size() == 2; }, 5000));
    EXPECT_EQ(triggered[1][0].toInt(), 3);

    // The host tells before it opens the menu, so the program can make it ready.
    QSignalSpy aboutToShow(item.get(), &TrayItem::menuAboutToShow);
    const QDBusMessage reply =
        panel.call(QStringLiteral("/MenuBar"), MenuInterface, QStringLiteral("AboutToShow"), {0});
    EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    EXPECT_EQ(aboutToShow.size(), 1);
}

} // namespace

#include "StatusNotifierItemTest.moc"
