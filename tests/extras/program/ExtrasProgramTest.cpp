// The banner ports, the version notice and the invitation as the program wires them, fed by the
// development server over loopback.
#include "extras/forms/Extras.h"
#include "extras/forms/TDownloadForm.h"
#include "extras/forms/TEMailForm.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/shell/RecordingShell.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/TClientForm.h"
#include "support/DevServerProcess.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QAction>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Starts the whole client program with an in-memory registry and a fake messenger, shell and
// players. It then launches the development server aimed at the program's record port and both
// banner ports, and each test drives the server by commands.
class ExtrasProgram : public ::testing::Test {
protected:
    void SetUp() override {
        // A registered user whose modem port is known, so start-up probes no serial port.
        Registry.openKey(QStringLiteral("Software\\Nirvo\\Application"), true);
        Registry.writeInteger(QStringLiteral("Software\\Nirvo\\Application"),
                              QStringLiteral("Last_ID"), 0);
        Registry.openKey(QStringLiteral("Software\\Nirvo\\Comport"), true);
        Registry.writeInteger(QStringLiteral("Software\\Nirvo\\Comport"), QStringLiteral("Comport"),
                              2);
        // Ring is passed for both of the first two players, so sounds from either are recorded in
        // one fake.
        Program = std::make_unique<ClientProgram>(Registry, Messenger, Desktop,
                                                  ServicePlayers{&Ring, &Ring, &Player});
        // Any attempt by the program to exit fails the test instead of ending the test process.
        Program->client().EndProcess = [](int) { FAIL() << "the program tried to end"; };
        // Ephemeral ports let the system choose free ports. The banner ports are read back
        // afterwards and must be nonzero before the server can be told them.
        ASSERT_TRUE(Program->Start(Folder.programDir(), ServicePorts::ephemeral()));
        Program->FinishStart();
        CommercialChannel& banner = Program->extras().banner();
        ASSERT_NE(banner.linkPort(), 0);
        ASSERT_NE(banner.picturePort(), 0);
        // The server reads commands from standard input, so later Server->command calls reach it
        // in the order they are written.
        Server = std::make_unique<DevServerProcess>(
            QStringLiteral(NIRVO_DEVSERVER_PATH),
            QStringList{QStringLiteral("--stdin"), QStringLiteral("--listen-port"),
                        QString::number(Program->services().recordPort()),
                        QStringLiteral("--banner-port"), QString::number(banner.linkPort()),
                        QStringLiteral("--picture-port"), QString::number(banner.picturePort()),
                        QStringLiteral("--presence-port"), QStringLiteral("0"),
                        QStringLiteral("--register-port"), QStringLiteral("0")});
        ASSERT_TRUE(Server->started());
    }

    TempProgramFolder Folder;
    MemoryRegistry Registry;
    FakeMessenger Messenger;
    RecordingShell Desktop;
    FakeSoundPlayer Ring;
    FakeMedia Player;
    std::unique_ptr<ClientProgram> Program;
    std::unique_ptr<DevServerProcess> Server;
};

TEST_F(ExtrasProgram, BannerLinkAndPictureArriveFromTheServer) {
    // The server prints "sent banner" once it has sent the link. The link is then handled by the
    // program's event loop, so the test polls for up to five seconds.
    Server->command(QStringLiteral("banner http://ads.example/today"));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("sent banner")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !Program->extras().banner().CommercialLink().Link.isEmpty(); }, 5000));
    EXPECT_EQ(Program->extras().banner().CommercialLink().Link,
              QStringLiteral("http://ads.example/today"));

    // An 89 by 40 picture is made on disk, and the display area is expected to take exactly that
    // size at (264, 200).
    QImage image(89, 40, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QString picture = Folder.dat(QStringLiteral("banner-source.jpg"));
    ASSERT_TRUE(image.save(picture, "JPEG"));
    Server->command(QStringLiteral("picture ") + picture);
    ASSERT_TRUE(Server->waitLine(QStringLiteral("sent picture")));
    QLabel* area = Program->extras().commercialImg();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area->pixmap().isNull(); }, 5000));
    EXPECT_EQ(area->objectName(), QStringLiteral("CommercialImg"));
    EXPECT_EQ(area->geometry(), QRect(264, 200, 89, 40));
    // The fixture never shows the main window, so the area holds the pixmap without being visible.
    EXPECT_FALSE(area->isVisible());
    // The received picture must be stored byte for byte under commercl/commerc.jpg in the data
    // folder.
    QFile source(picture);
    QFile stored(Folder.dat(QStringLiteral("commercl/commerc.jpg")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly) && stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), source.readAll());
}

TEST_F(ExtrasProgram, VersionNoticeFromTheServerAsksTheUser) {
    // The single queued answer declines the download, so the download form must stay hidden after
    // the question.
    Messenger.answers = {mrCancel};
    Server->command(QStringLiteral("version 2.0 http://127.0.0.1:9/ 0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 5000));
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Version 2.0 is available"));
    EXPECT_FALSE(Program->extras().downloadForm()->isVisible());
}

TEST_F(ExtrasProgram, HelpMenuOpensTheInvitation) {
    QAction* item = Program->client().findChild<QAction*>(QStringLiteral("SendE1"));
    ASSERT_NE(item, nullptr);
    TEMailForm* form = Program->extras().emailForm();
    bool shown = false;
    // A zero-delay timer can fire before trigger returns only if the form runs its own event loop.
    // The timer records that the form is visible and rejects it to end that loop.
    QTimer::singleShot(0, form, [&] {
        shown = form->isVisible();
        form->reject();
    });
    item->trigger();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(form->isVisible());
}

} // namespace
