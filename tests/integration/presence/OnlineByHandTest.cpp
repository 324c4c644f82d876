// The assembled program against the development server, going online by hand: the first start
// registers and ends, the next one connects manually, receives a pushed message and signs off.
#include "line/forms/TConnForm.h"
#include "line/state/LineState.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/shell/RecordingShell.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "server/forms/TUserForm.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/ServerLink.h"
#include "shell/forms/TClientForm.h"
#include "support/DevServerProcess.h"
#include "support/FakeMessenger.h"
#include "support/ProgramFakes.h"
#include "support/TempProgramFolder.h"
#include "ui/TImageButton.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Registry key paths that the assertions read back.
const QString Application = QStringLiteral("Software\\Nirvo\\Application");
const QString User = QStringLiteral("Software\\Nirvo\\User");

class OnlineByHand : public ::testing::Test, protected ProgramFakes {
protected:
    // Runs before each start. Both starts share this registry, so the registration written by the
    // first start is seen by the second.
    void SetUp() override {
        // The modem port is known, so start-up probes no serial port.
        Registry.openKey(QStringLiteral("Software\\Nirvo\\Comport"), true);
        Registry.writeInteger(QStringLiteral("Software\\Nirvo\\Comport"), QStringLiteral("Comport"),
                              2);
    }

    void startProgram() {
        // EndProcess is replaced, so the program's end is recorded in Ends with its code.
        Program = std::make_unique<ClientProgram>(Registry, Messenger, Desktop, players());
        Program->client().EndProcess = [this](int code) { Ends.append(code); };
        ASSERT_TRUE(
            Program->Start(Folder.programDir(),
                           ServicePorts{RecordPort, StreamPort, PresencePort, RegisterPort, 0, 0}));
        Program->FinishStart();
        // The server is started only on the first call and kept for the second start, which uses
        // the same ports.
        if (!Server) {
            Server = std::make_unique<DevServerProcess>(
                QStringLiteral(NIRVO_DEVSERVER_PATH),
                QStringList{QStringLiteral("--stdin"), QStringLiteral("--announced-only"),
                            QStringLiteral("--listen-port"), QString::number(RecordPort),
                            QStringLiteral("--voice-port"), QString::number(StreamPort),
                            QStringLiteral("--presence-port"), QString::number(PresencePort),
                            QStringLiteral("--register-port"), QString::number(RegisterPort),
                            QStringLiteral("--user-id"), QStringLiteral("321")});
            ASSERT_TRUE(Server->started());
            // Waits until the server listens on its register port, so the wizard's registration
            // has a peer.
            ASSERT_TRUE(Server->waitLine(QStringLiteral("listening register")));
        }
    }

    // Fills the wizard like a user once it is on screen, and presses Next and Finish.
    void registerInTheWizard() {
        // The timer is parented to the main window and so is deleted with it. It fires every 20 ms
        // from the event processing that the Manual click runs, until a visible TUserForm appears
        // among the top-level widgets.
        auto* poll = new QTimer(Program.get() ? &Program->client() : nullptr);
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, poll, [this, poll] {
            TUserForm* form = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* f = qobject_cast<TUserForm*>(w); f && f->isVisible())
                    form = f;
            if (!form)
                return;
            poll->stop();
            WizardSeen = true;
            form->EditNickName->setText(QStringLiteral("kiki"));
            form->EditEmail->setText(QStringLiteral("kiki@example.com"));
            form->EditPassword->setText(QStringLiteral("pw1234"));
            form->EditRePassword->setText(QStringLiteral("pw1234"));
            // The masked fields are typed into key by key rather than set, so each character
            // passes through the mask.
            QTest::keyClicks(form->MaskEditInternetLineAreaCode, QStringLiteral("03"));
            QTest::keyClicks(form->MaskEditInternetPhoneNumber, QStringLiteral("1234567"));
            form->NextBtn->click();
            form->FinishBtn->click();
        });
        poll->start();
    }

    TempProgramFolder Folder;
    // The same ports for both starts, so one server serves them.
    quint16 RecordPort = DevServerProcess::freePort();
    quint16 StreamPort = DevServerProcess::freePort();
    quint16 PresencePort = DevServerProcess::freePort();
    quint16 RegisterPort = DevServerProcess::freePort();
    std::unique_ptr<ClientProgram> Program;
    std::unique_ptr<DevServerProcess> Server;
    QList<int> Ends;
    bool WizardSeen = false;
};

TEST_F(OnlineByHand, RegisterThenConnectManuallyReceiveAndSignOff) {
    // First start: nobody has announced itself, so the server pushes nothing.
    startProgram();
    // With no client announced yet, the server answers this command with an error line instead of
    // pushing.
    Server->command(QStringLiteral("serverup"));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("error: no client has announced itself")));

    // Manual: not registered yet, so the wizard comes first and the program then ends.
    registerInTheWizard();
    TConnForm* conn = Program->client().connForm();
    // The click returns only after the wizard has registered and the program has ended with code
    // 0.
    conn->ManualBtn->click();
    EXPECT_TRUE(WizardSeen);
    ASSERT_TRUE(Server->hasLine(QStringLiteral("register nick=kiki email=kiki@example.com")));
    EXPECT_TRUE(Server->line(QStringLiteral("register nick=kiki"))
                    .contains(QStringLiteral("phone=03-1234567 update=0")));
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("registered"));
    EXPECT_EQ(Ends, QList<int>{0});
    EXPECT_EQ(Registry.readInteger(Application, QStringLiteral("Last_ID")), 0u);
    // 321 is the ID the server was told to hand out with --user-id.
    EXPECT_EQ(Registry.readInteger(User, QStringLiteral("User_ID")), 321u);
    EXPECT_FALSE(conn->line().ManualMode());

    // Next start: Manual connects, the server accepts, the main window comes up.
    Program.reset();
    Messenger.shown.clear();
    startProgram();
    conn = Program->client().connForm();
    conn->ManualBtn->click();
    ASSERT_GE(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Manual Connection Instruction"));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("client-up user=321 lastid=0 phone=03-1234567")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Program->client().isVisible(); }, 10000));
    EXPECT_FALSE(conn->isVisible());
    EXPECT_TRUE(conn->line().ManualMode());
    EXPECT_TRUE(Program->serverLink().presence().ServerUp());
    EXPECT_EQ(Program->client().trayImage(), TClientForm::TrayOnline);

    // A message pushed now reaches the announced client and is filed.
    Folder.writeFile(QStringLiteral("dat/m.vox"), QByteArray(800, '\x33'));
    Server->command(QStringLiteral("notice 7 04 7654321 ") + Folder.dat(QStringLiteral("m.vox")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFile::exists(Folder.dat(QStringLiteral("calls/inbox/00000007.wav"))); },
        15000));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Registry.readInteger(Application, QStringLiteral("Last_ID")) == 7u; }, 5000));

    // "User Details..." opens the wizard on the stored details.
    QString shownId;
    // The timer fires while trigger() below is still inside the wizard's wait. It reads the ID the
    // wizard shows and cancels the wizard.
    QTimer::singleShot(50, &Program->client(), [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TUserForm*>(w); f && f->isVisible()) {
                shownId = f->IDLabel->text();
                f->CancelBtn->click();
            }
    });
    QAction* details = Program->client().findChild<QAction*>(QStringLiteral("MbUserDetails"));
    ASSERT_NE(details, nullptr);
    details->trigger();
    EXPECT_EQ(shownId, QStringLiteral("321"));

    // Disconnect after a manual connection: the guide, then client down.
    const qsizetype before = Messenger.shown.size();
    EXPECT_TRUE(
        conn->ConfirmDisconnect(QStringLiteral("Disconnect Nirvo and Internet connection?")));
    ASSERT_GT(Messenger.shown.size(), before);
    EXPECT_EQ(Messenger.shown[before].caption, QStringLiteral("Manual disconnect guide"));
    ASSERT_TRUE(Server->waitLine(QStringLiteral("client-down user=321 phone=03-1234567")));
    EXPECT_FALSE(Program->serverLink().presence().ServerUp());
    EXPECT_EQ(Program->client().trayImage(), TClientForm::TrayOffline);

    // Signed off: pushes stop again.
    Server->command(QStringLiteral("serverup"));
    // The same error line must now be seen twice: once from the first start and once after signing
    // off.
    ASSERT_TRUE(Server->waitLines(QStringLiteral("error: no client has announced itself"), 2));
}

} // namespace
