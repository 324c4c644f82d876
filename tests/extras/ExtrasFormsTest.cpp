/*
 * Drives the two extras dialogs against real loopback helpers. TDownloadForm follows a
 * VersionDownload that fetches a three-byte file from the local HTTP helper. TEMailForm runs a
 * FriendInvitation against a port with no listener, or against a mail relay that stalls. Each test
 * builds its collaborators (log, time source, messenger, then the download or invitation) and puts
 * the form on top of them. It checks the form's fixed appearance, then acts through clicks and
 * keys, reading results back from the form's widgets and from the messenger's record of boxes.
 */
#include "LocalServer.h"

#include "core/TimeSource.h"
#include "extras/forms/TDownloadForm.h"
#include "extras/forms/TEMailForm.h"
#include "platform/registry/MemoryRegistry.h"
#include "support/FakeMessenger.h"
#include "support/MsgBoxAnswerer.h"
#include "support/TestLog.h"
#include "ui/AppMessageBox.h"
#include "ui/TImageButton.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(TDownloadFormTest, ShowsTheDownloadAndEnablesOKOnlyOnceComplete) {
    QTemporaryDir program;
    QTemporaryDir site;
    {
        QFile file(site.filePath(QStringLiteral("Nirvo9x.exe")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Three bytes make the gauge pass through 33 (1 of 3) and 67 (2 of 3) before reaching 100.
        file.write("abc");
    }
    LocalServer http(QStringLiteral("httpserve.py"), {QStringLiteral("--root"), site.path()});
    ASSERT_NE(http.port(), 0);
    TestLog log;
    TimeSource time;
    FakeMessenger messenger;
    VersionDownload download({messenger, time, [] { return QStringLiteral("127.0.0.1"); },
                              program.path(), program.filePath(QStringLiteral("Head.txt"))});
    TDownloadForm form(download);

    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nirvo Download"));
    EXPECT_EQ(form.size(), QSize(264, 128));
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(form.gauge()->palette().color(QPalette::Highlight), QColor(0, 0, 128));
    EXPECT_EQ(form.statusLabel()->objectName(), QStringLiteral("StatusLabel"));
    EXPECT_EQ(form.okButton()->accessibleName(), QStringLiteral("OK"));
    EXPECT_FALSE(form.isVisible());

    QList<int> gaugeSeen;
    QList<bool> okSeen;
    // Records the OK button's state at every gauge change, so the test shows OK stayed disabled at
    // the intermediate percentages and not only before the start.
    QObject::connect(form.gauge(), &QProgressBar::valueChanged, [&](int v) {
        gaugeSeen.append(v);
        okSeen.append(form.okButton()->isEnabled());
    });
    // The slow option spreads the bytes out in time so intermediate gauge values occur; starting
    // the download is what makes the hidden form visible.
    download.StartDownload(
        QUrl(QStringLiteral("http://127.0.0.1:%1/Nirvo9x.exe?slow=200").arg(http.port())));
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.okButton()->isEnabled());
    EXPECT_EQ(form.statusLabel()->text(), QStringLiteral("Downloading Nirvo..."));
    // qWaitFor keeps the event loop running, which the transfer needs in order to advance, until
    // OK turns on or 10 s pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.okButton()->isEnabled(); }, 10000));
    EXPECT_EQ(form.statusLabel()->text(), QStringLiteral("Download Completed"));
    EXPECT_EQ(form.gauge()->value(), 100);
    ASSERT_TRUE(gaugeSeen.contains(33));
    EXPECT_FALSE(okSeen[gaugeSeen.indexOf(33)]);
    EXPECT_FALSE(okSeen[gaugeSeen.indexOf(67)]);

    // Escape does not close it; OK says where the file is, hides the window and keeps the file.
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    QTest::mouseClick(form.okButton(), Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    // The finishing box goes to the messenger given to the VersionDownload, so it is read from
    // that messenger's record.
    EXPECT_EQ(messenger.shown.last().caption, QStringLiteral("Download Finished"));
    EXPECT_TRUE(QFile::exists(download.target()));
}

TEST(TEMailFormTest, UnreachableRelayGivesTheConnectionBoxAndTheDialogCloses) {
    TestLog log;
    TimeSource time;
    MemoryRegistry registry;
    // This messenger shows real boxes, so the MsgBoxAnswerer below has to answer them for exec()
    // to carry on.
    WidgetMessenger messenger;
    FriendInvitation invitation(
        {registry, messenger, time, [] { return QStringLiteral("127.0.0.1"); }});
    // Nothing listens on this port, so the sending fails at connection.
    invitation.setPort(DevServerProcess::freePort());
    TEMailForm form(invitation);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Invite a Friend to Nirvo"));
    EXPECT_EQ(form.size(), QSize(425, 135));
    EXPECT_EQ(form.emailEdit()->accessibleName(), QStringLiteral("E-mail Address"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("Label1"))->buddy(), form.emailEdit());
    EXPECT_TRUE(form.findChild<QLabel*>(QStringLiteral("Information"))
                    ->text()
                    .startsWith(QStringLiteral("Invite a friend to use Nirvo!")));

    // Expectations are given in order: the first box comes from the empty address, the second from
    // the failed connection, and each is answered with OK.
    MsgBoxAnswerer answerer;
    answerer.expect(QStringLiteral("No E-Mail Address!"), MsgBoxAnswerer::OK);
    answerer.expect(QStringLiteral("Connection Failed"), MsgBoxAnswerer::OK);
    int step = 0;
    // A zero-delay timer runs the clicks once exec() has shown the dialog and entered its event
    // loop; step records how far the callback got.
    QTimer::singleShot(0, &form, [&] {
        // The address box is emptied at each showing.
        EXPECT_TRUE(form.emailEdit()->text().isEmpty());
        QTest::mouseClick(form.okButton(), Qt::LeftButton); // empty: the dialog stays
        step = 1;
        EXPECT_TRUE(form.isVisible());
        // The second click has an address, so sending starts, fails to connect, shows the second
        // box and closes the dialog.
        form.emailEdit()->setText(QStringLiteral("friend@example.org"));
        QTest::mouseClick(form.okButton(), Qt::LeftButton);
        step = 2;
    });
    // Text left in the box before exec proves the showing clears it, as checked first thing in the
    // timer callback.
    form.emailEdit()->setText(QStringLiteral("left over from last time"));
    // Accepted despite the failed connection: the dialog closes with no mail sent, and step 2
    // shows the callback ran to its end.
    EXPECT_EQ(form.exec(), int(QDialog::Accepted));
    EXPECT_EQ(step, 2);
    ASSERT_EQ(answerer.seen().size(), 2);
    EXPECT_EQ(answerer.seen()[1].caption, QStringLiteral("Connection Failed"));
    EXPECT_EQ(answerer.seen()[1].text,
              QStringLiteral("Connection to server failed. Please try again later."));
}

TEST(TEMailFormTest, CancelWhileSendingAbortsAndCloses) {
    // The relay stalls at the recipient command, so the sending is still open when Cancel is
    // pressed.
    LocalServer relay(QStringLiteral("smtpsink.py"),
                      {QStringLiteral("--stall"), QStringLiteral("rcpt")});
    ASSERT_NE(relay.port(), 0);
    TestLog log;
    TimeSource time;
    MemoryRegistry registry;
    FakeMessenger messenger;
    FriendInvitation invitation(
        {registry, messenger, time, [] { return QStringLiteral("127.0.0.1"); }});
    invitation.setPort(relay.port());
    TEMailForm form(invitation);
    QTimer::singleShot(0, &form, [&] {
        form.emailEdit()->setText(QStringLiteral("friend@example.org"));
        QTest::mouseClick(form.okButton(), Qt::LeftButton);
        EXPECT_FALSE(form.okButton()->isEnabled()) << "no second sending meanwhile";
        // Waiting for the greeting line makes sure the SMTP dialogue has begun before Cancel.
        EXPECT_TRUE(relay.output().waitLine(QStringLiteral("helo nirvo")));
        QTest::mouseClick(form.cancelButton(), Qt::LeftButton);
    });
    // Cancel ends exec with Rejected and stops the sending at once.
    EXPECT_EQ(form.exec(), int(QDialog::Rejected));
    EXPECT_FALSE(invitation.isSending());
    // The sender may take a moment to go idle after the abort; the extra 100 ms lets any late
    // outcome reach the messenger, which must stay empty.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !invitation.smtp().isBusy(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(messenger.shown.isEmpty());
}

} // namespace
