// The main window with a tray item whose host a test plays (a StatusNotifierItem watcher that is
// there or not); `trayShown` of the fixture plays the XEmbed tray.
#include "ClientFixture.h"
#include "line/forms/TConnForm.h"
#include "platform/tray/FakeTrayItem.h"
#include "shell/forms/TAboutBox.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTest>

namespace {

class Tray : public ClientFixture {
protected:
    void startWith(bool watcherThere) {
        item.setHostThere(watcherThere);
        client->setTrayItem(&item);
        start();
    }
    QStringList menuTexts() const {
        QStringList texts;
        for (const TrayItem::MenuEntry& entry : item.menu)
            texts.append(entry.separator ? QStringLiteral("-") : entry.text);
        return texts;
    }
    int menuIndex(const QString& text) const {
        for (int i = 0; i < item.menu.size(); ++i)
            if (item.menu[i].text == text)
                return i;
        return -1;
    }
    // Minimised with a tray there, the window lives in the tray only.
    void hideInTray() {
        client->connForm()->hide();
        client->TrayiconDblClick();
        client->showMinimized();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !client->isVisible(); }, 2000));
    }

    FakeTrayItem item;
};

TEST_F(Tray, WithAWatcherTheItemIsTheOnlyIconAndShowsTheStateItsTipAndAttention) {
    trayShown = false;
    startWith(true);
    EXPECT_TRUE(item.wanted);
    EXPECT_TRUE(item.shown);
    EXPECT_EQ(client->trayIcon(), nullptr) << "a second icon beside the item";
    EXPECT_TRUE(client->trayShown());

    // Drawn for every size trays ask for, none of them blank.
    QList<int> sizes;
    for (const QImage& picture : item.icon.pictures) {
        sizes.append(picture.width());
        EXPECT_EQ(picture.height(), picture.width());
        EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 0)
            << picture.width();
    }
    EXPECT_EQ(sizes, QList<int>({16, 22, 24, 32, 48, 64, 128}));
    ASSERT_EQ(item.attentionIcon.pictures.size(), 7);
    EXPECT_EQ(item.status, TrayItem::Status::Active);
    EXPECT_EQ(item.toolTipTitle, QStringLiteral("Nirvo (offline)"));
    EXPECT_EQ(item.toolTipText, QString());

    // Three pictures told apart; the new-message one asks for attention until another is set.
    const QImage offline = item.icon.pictures[0];
    client->SetTrayImage(TClientForm::TrayNewMessage);
    EXPECT_EQ(item.status, TrayItem::Status::NeedsAttention);
    EXPECT_EQ(item.icon.pictures[6], item.attentionIcon.pictures[6]);
    EXPECT_NE(item.icon.pictures[0], offline);
    client->SetTrayHint(QStringLiteral("Nirvo\n2 new messages"), 2, QStringLiteral("Dana Levi"));
    EXPECT_EQ(item.toolTipText, QStringLiteral("2 new messages\nLatest from Dana Levi"));
    line->MarkServerUp();
    EXPECT_EQ(item.status, TrayItem::Status::Active);
    EXPECT_EQ(item.toolTipTitle, QStringLiteral("Nirvo (online)"));
    EXPECT_NE(item.icon.pictures[0], offline);
    EXPECT_NE(item.icon.pictures[6], item.attentionIcon.pictures[6]);
    client->SetTrayHint(QStringLiteral("Nirvo\n1 new message"), 1, QStringLiteral("031234567"));
    EXPECT_EQ(item.toolTipText, QStringLiteral("1 new message\nLatest from 031234567"));
    client->SetTrayHint(QStringLiteral("Nirvo"), 0, QStringLiteral("031234567"));
    EXPECT_EQ(item.toolTipText, QString());
    line->SetServerUp(false);
    EXPECT_EQ(item.toolTipTitle, QStringLiteral("Nirvo (offline)"));
    EXPECT_EQ(item.icon.pictures[0], offline);

    // The host's click brings the window, as the double click on the icon does.
    client->connForm()->hide();
    Q_EMIT item.activated();
    EXPECT_TRUE(client->isVisible());
    // Minimised, it lives in the item.
    client->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !client->isVisible(); }, 2000));

    // Exit takes the item away.
    client->EndAfterExit();
    EXPECT_FALSE(item.wanted);
    EXPECT_EQ(endedWith, QList<int>{0});
}

TEST_F(Tray, TheItemsMenuIsTheTrayPopupWithOpenFirstAndFollowsItsEnabledState) {
    startWith(true);
    EXPECT_EQ(
        menuTexts(),
        QStringList({QStringLiteral("&Open Nirvo"), QStringLiteral("-"), QStringLiteral("&Connect"),
                     QStringLiteral("&Disconnect"), QStringLiteral("-"), QStringLiteral("&Help"),
                     QStringLiteral("&About"), QStringLiteral("-"), QStringLiteral("E&xit")}));
    const int connect = menuIndex(QStringLiteral("&Connect"));
    const int disconnect = menuIndex(QStringLiteral("&Disconnect"));
    auto* trayDisconnect = client->findChild<QAction*>(QStringLiteral("DisconnectPb"));
    auto* trayConnect = client->findChild<QAction*>(QStringLiteral("ConnectPb"));
    ASSERT_NE(trayDisconnect, nullptr);
    ASSERT_NE(trayConnect, nullptr);
    EXPECT_EQ(item.menu[disconnect].enabled, trayDisconnect->isEnabled());
    EXPECT_EQ(item.menu[connect].enabled, trayConnect->isEnabled());
    // Switched with the command, as all its copies are.
    for (bool on : {true, false, true}) {
        client->setCommandEnabled(Command::Disconnect, on);
        EXPECT_EQ(item.menu[disconnect].enabled, on);
        client->setCommandEnabled(Command::Connect, !on);
        EXPECT_EQ(item.menu[connect].enabled, !on);
    }

    // Each entry does what the popup's item does; a switched-off one does nothing.
    client->connForm()->hide();
    client->setCommandEnabled(Command::Connect, false);
    Q_EMIT item.menuTriggered(connect);
    EXPECT_FALSE(client->connForm()->isVisible());
    Q_EMIT item.menuTriggered(menuIndex(QStringLiteral("&About")));
    ASSERT_NE(client->builtAboutBox(), nullptr);
    EXPECT_TRUE(client->builtAboutBox()->isVisible());
    EXPECT_FALSE(client->isVisible());
    Q_EMIT item.menuTriggered(0);
    EXPECT_TRUE(client->isVisible());
    Q_EMIT item.menuTriggered(99);
    Q_EMIT item.menuTriggered(1);
}

TEST_F(Tray, WhenTheTrayGoesAwayAWindowHiddenInItComesBack) {
    trayShown = false; // and no XEmbed tray to fall back on
    startWith(true);
    hideInTray();
    item.setHostThere(false);
    EXPECT_TRUE(client->isVisible()) << "nothing of the program could be reached";
    EXPECT_FALSE(client->isMinimized());
    // The toolkit's icon stands in, for an XEmbed tray that may come.
    ASSERT_NE(client->trayIcon(), nullptr);
    EXPECT_TRUE(client->trayIcon()->isVisible());

    // The panel starts again: the item is back and the toolkit's icon goes.
    item.setHostThere(true);
    EXPECT_FALSE(client->trayIcon()->isVisible());
    hideInTray();

    // With an XEmbed tray there, the window stays in the tray: the toolkit's icon shows it.
    trayShown = true;
    item.setHostThere(false);
    EXPECT_TRUE(client->trayIcon()->isVisible());
    QTest::qWait(20);
    EXPECT_FALSE(client->isVisible());
    // And when that tray goes too, the window comes back.
    trayShown = false;
    client->TrayHostGone();
    EXPECT_TRUE(client->isVisible());
}

TEST_F(Tray, WithoutAWatcherAtStartTheToolkitsIconShowsUntilOneComes) {
    startWith(false);
    EXPECT_TRUE(item.wanted);
    EXPECT_FALSE(item.shown);
    ASSERT_NE(client->trayIcon(), nullptr);
    EXPECT_TRUE(client->trayIcon()->isVisible());
    EXPECT_EQ(client->trayIcon()->contextMenu()->objectName(), QStringLiteral("TrayPopUp"));
    // Drawn for large trays too.
    EXPECT_TRUE(client->trayIcon()->icon().availableSizes().contains(QSize(128, 128)));
    EXPECT_TRUE(client->trayIcon()->icon().availableSizes().contains(QSize(16, 16)));

    item.setHostThere(true);
    EXPECT_FALSE(client->trayIcon()->isVisible());
    EXPECT_TRUE(client->trayShown());
    // An XEmbed tray that comes up then makes no second icon.
    client->TrayHostAppeared();
    EXPECT_FALSE(client->trayIcon()->isVisible());

    // The end of an exit takes it away.
    client->EndAfterExit();
    EXPECT_FALSE(item.wanted);
    EXPECT_FALSE(client->trayIcon()->isVisible());
}

} // namespace
