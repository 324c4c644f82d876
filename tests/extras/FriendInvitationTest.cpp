/*
 * Exercises FriendInvitation against the smtpsink helper relay, with the user's details in a
 * MemoryRegistry and every box recorded by a FakeMessenger. SetUp fills the user key, collects
 * each done outcome and calls FormCreate. Each test then starts a relay, which can be told to
 * refuse, drop or stall at a command, and calls FormShow and OKBtnClick as the dialog would. It
 * then waits for one outcome. What reached the relay is read back from its "message " output lines
 * as JSON, so greeting, sender, recipients and raw data are checked separately.
 */
#include "LocalServer.h"

#include "core/TimeSource.h"
#include "extras/invite/FriendInvitation.h"
#include "extras/invite/InvitationMail.h"
#include "platform/registry/MemoryRegistry.h"
#include "support/FakeMessenger.h"
#include "support/TestLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The key holding First_Name, Last_Name and E_Mail, from which the sender header and the signature
// are built.
const QString UserKey = QStringLiteral("Software\\Nirvo\\User");

struct Delivered {
    QString helo;
    QString from;
    QStringList to;
    QString data;
};

class FriendInvitationTest : public ::testing::Test {
protected:
    // The relay's 2-minute time-out passes in 1.2 s.
    TimeSource Time{100.0};
    TestLog Log;
    MemoryRegistry Reg;
    FakeMessenger Messenger;
    QString Host = QStringLiteral("127.0.0.1");
    // The lambda reads Host on each call, so a test that changes Host between sendings changes the
    // relay used at the next showing.
    FriendInvitation Invitation{{Reg, Messenger, Time, [this] { return Host; }}};
    QList<SmtpSender::Outcome> Done;
    std::unique_ptr<LocalServer> Relay;

    void SetUp() override {
        Reg.openKey(UserKey, true);
        Reg.writeString(UserKey, QStringLiteral("First_Name"), QStringLiteral("Dana"));
        Reg.writeString(UserKey, QStringLiteral("Last_Name"), QStringLiteral("Levi"));
        Reg.writeString(UserKey, QStringLiteral("E_Mail"), QStringLiteral("dana@example.org"));
        QObject::connect(&Invitation, &FriendInvitation::done,
                         [this](SmtpSender::Outcome o) { Done.append(o); });
        Invitation.FormCreate();
    }

    void startRelay(const QStringList& args = {}) {
        // Assigning Relay drops any earlier helper, so a loop can start one relay per row and
        // point the invitation at its port.
        Relay = std::make_unique<LocalServer>(QStringLiteral("smtpsink.py"), args);
        ASSERT_NE(Relay->port(), 0);
        Invitation.setPort(Relay->port());
    }
    // One showing of the dialog and one OK with `typed`; waits for the outcome's box.
    void send(const QString& typed) {
        Invitation.FormShow();
        // The count is taken before the click so exactly one new outcome is awaited; 15 s is far
        // above the relay's time-out of 1.2 s in scaled time.
        const int before = int(Done.size());
        ASSERT_TRUE(Invitation.OKBtnClick(typed));
        ASSERT_TRUE(QTest::qWaitFor([&] { return Done.size() == before + 1; }, 15000));
    }
    QList<Delivered> delivered() const {
        QList<Delivered> out;
        for (const QString& line : Relay->output().linesStartingWith(QStringLiteral("message "))) {
            // mid(8) skips the eight characters of "message " and leaves the JSON object.
            const QJsonObject o = QJsonDocument::fromJson(line.mid(8).toUtf8()).object();
            Delivered d{o[QStringLiteral("helo")].toString(),
                        o[QStringLiteral("from")].toString(),
                        {},
                        o[QStringLiteral("data")].toString()};
            for (const QJsonValue& to : o[QStringLiteral("to")].toArray())
                d.to.append(to.toString());
            out.append(d);
        }
        return out;
    }
    static QString bodyOf(const QString& data) {
        // The headers end at the first blank line; indexOf finds its CRLF CRLF and +4 skips those
        // four characters to the body.
        return data.mid(data.indexOf(QStringLiteral("\r\n\r\n")) + 4);
    }
    const FakeMessenger::Shown& lastBox() const { return Messenger.shown.last(); }
};

TEST_F(FriendInvitationTest, EmptyOrUnsafeAddressIsRefusedAndNothingIsSent) {
    startRelay();
    Invitation.FormShow();
    // Whitespace and line breaks alone count as empty: one error box, and OKBtnClick returns
    // false.
    EXPECT_FALSE(Invitation.OKBtnClick(QStringLiteral("  \r\n ")));
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(lastBox().caption, QStringLiteral("No E-Mail Address!"));
    EXPECT_EQ(lastBox().text, QStringLiteral("You must enter an E-Mail Address!"));
    EXPECT_EQ(lastBox().kind, mkError);

    // An address that would add a second RCPT TO command is refused as well, with its own box, and
    // the body still holds its twelve lines.
    EXPECT_FALSE(Invitation.OKBtnClick(QStringLiteral("a@x.org>\r\nRCPT TO:<victim@y.org")));
    EXPECT_EQ(Messenger.shown.size(), 2);
    EXPECT_EQ(Invitation.body().size(), 12);
    // 300 ms leaves time for a connection to show; none reaches the relay's greeting, and no
    // outcome is emitted.
    QTest::qWait(300);
    EXPECT_FALSE(Relay->output().hasLine(QStringLiteral("helo ")));
    EXPECT_TRUE(Done.isEmpty());
}

TEST_F(FriendInvitationTest, TwoAddressesOnTwoLinesBothReceiveTheInvitation) {
    startRelay();
    // Two lines give two recipients in a single transaction: one delivered message listing both.
    send(QStringLiteral("first@example.org\r\nsecond@example.org"));
    EXPECT_EQ(Done, QList<SmtpSender::Outcome>{SmtpSender::Outcome::Sent});
    EXPECT_EQ(lastBox().caption, QStringLiteral("E-Mail Sent"));
    EXPECT_EQ(lastBox().text, QStringLiteral("Invitation E-Mail Successfully Sent!"));
    EXPECT_EQ(lastBox().kind, mkNotice);

    const QList<Delivered> mail = delivered();
    ASSERT_EQ(mail.size(), 1);
    EXPECT_EQ(mail[0].helo, QStringLiteral("nirvo"));
    EXPECT_EQ(mail[0].from, QStringLiteral("dana@example.org"));
    EXPECT_EQ(mail[0].to, (QStringList{QStringLiteral("first@example.org"),
                                       QStringLiteral("second@example.org")}));
    EXPECT_TRUE(mail[0].data.contains(QStringLiteral("\r\nSubject: Nirvo\r\n")));
    EXPECT_TRUE(mail[0].data.contains(QStringLiteral("From: \"Dana Levi\" <dana@example.org>")));
    EXPECT_TRUE(
        mail[0].data.contains(QStringLiteral("Content-Type: text/plain; charset=\"us-ascii\"")));
}

TEST_F(FriendInvitationTest, TwoInvitationsInARowCarryTheSameBodyAndOneSignatureEach) {
    startRelay();
    send(QStringLiteral("first@example.org"));
    // The registry changes between the two: each signature is read at its sending.
    Reg.writeString(UserKey, QStringLiteral("First_Name"), QStringLiteral("Noa"));
    send(QStringLiteral("second@example.org"));
    // body() still equals the fixed twelve lines after two sendings, so each signature is added to
    // the sent text only.
    EXPECT_EQ(Invitation.body(), InvitationMail::Body());

    const QList<Delivered> mail = delivered();
    ASSERT_EQ(mail.size(), 2);
    // Each sent body is the twelve lines joined by CRLF with a final CRLF, then the signature line
    // and CRLF.
    const QString lines = InvitationMail::Body().join(QStringLiteral("\r\n")) + "\r\n";
    EXPECT_EQ(bodyOf(mail[0].data), lines + "    Dana Levi / dana@example.org\r\n");
    EXPECT_EQ(bodyOf(mail[1].data), lines + "    Noa Levi / dana@example.org\r\n");
}

TEST_F(FriendInvitationTest, MissingUserKeySendsWithAnEmptySender) {
    // With no key, first and last names are empty and join into a single space, so the signature
    // is four spaces, that space, " / " and an empty address: six spaces, a slash and a space.
    Reg.deleteKey(UserKey);
    startRelay();
    send(QStringLiteral("friend@example.org"));
    const QList<Delivered> mail = delivered();
    ASSERT_EQ(mail.size(), 1);
    EXPECT_TRUE(bodyOf(mail[0].data).endsWith(QStringLiteral("Bye,\r\n      / \r\n")));
}

TEST_F(FriendInvitationTest, RelayFromTheLiveSettingAtEachShowing) {
    startRelay();
    Host = QStringLiteral("127.0.0.2"); // the relay listens on 127.0.0.1 only
    send(QStringLiteral("friend@example.org"));
    // host() gives the value read at this showing; the sending fails to connect, and restoring
    // Host lets the next showing reach the relay.
    EXPECT_EQ(Invitation.host(), QStringLiteral("127.0.0.2"));
    EXPECT_EQ(lastBox().caption, QStringLiteral("Connection Failed"));
    Host = QStringLiteral("127.0.0.1");
    send(QStringLiteral("friend@example.org"));
    EXPECT_EQ(lastBox().caption, QStringLiteral("E-Mail Sent"));
}

TEST_F(FriendInvitationTest, EachWayTheRelayFailsHasItsBox) {
    struct Row {
        const char* what;
        QStringList relayArgs; // empty: no relay at all
        SmtpSender::Outcome outcome;
        QString caption;
    };
    const QString failure = QStringLiteral("Internet Connection Error");
    // Refusals map to "E-Mail Failure", while a dropped or stalled dialogue maps to the generic
    // connection-error box; stalls end through the scaled time-out.
    const Row rows[] = {
        {"unreachable",
         {},
         SmtpSender::Outcome::ConnectionFailed,
         QStringLiteral("Connection Failed")},
        {"refuses the recipient",
         {QStringLiteral("--refuse"), QStringLiteral("rcpt")},
         SmtpSender::Outcome::Refused,
         QStringLiteral("E-Mail Failure")},
        {"refuses the message",
         {QStringLiteral("--refuse"), QStringLiteral("data")},
         SmtpSender::Outcome::Refused,
         QStringLiteral("E-Mail Failure")},
        {"closes mid-dialogue",
         {QStringLiteral("--drop"), QStringLiteral("mail")},
         SmtpSender::Outcome::Broken,
         failure},
        {"stalls",
         {QStringLiteral("--stall"), QStringLiteral("rcpt")},
         SmtpSender::Outcome::Broken,
         failure},
        {"stalls after the message",
         {QStringLiteral("--stall"), QStringLiteral("data")},
         SmtpSender::Outcome::Broken,
         failure},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A row with no arguments removes the relay and points at a free port, so the connection
        // itself fails.
        if (row.relayArgs.isEmpty()) {
            Relay.reset();
            Invitation.setPort(DevServerProcess::freePort());
        } else {
            startRelay(row.relayArgs);
        }
        // Clearing per row compares this row's single outcome alone.
        Done.clear();
        send(QStringLiteral("friend@example.org"));
        EXPECT_EQ(Done, QList<SmtpSender::Outcome>{row.outcome});
        EXPECT_EQ(lastBox().caption, row.caption);
        EXPECT_EQ(Invitation.body().size(), 12);
    }
}

TEST_F(FriendInvitationTest, CancelAbortsATransferInProgress) {
    // Stalling at the data command keeps the transfer open after the greeting, so the cancel lands
    // mid-dialogue.
    startRelay({QStringLiteral("--stall"), QStringLiteral("data")});
    Invitation.FormShow();
    ASSERT_TRUE(Invitation.OKBtnClick(QStringLiteral("friend@example.org")));
    ASSERT_TRUE(Relay->output().waitLine(QStringLiteral("helo nirvo")));
    EXPECT_TRUE(Invitation.isSending());
    Invitation.CancelBtnClick();
    // isSending drops at once on Cancel; the SMTP sender may still wind down, hence the wait for
    // it to go idle before checking for no box, no outcome and no delivered mail.
    EXPECT_FALSE(Invitation.isSending());
    EXPECT_EQ(Invitation.body().size(), 12);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Invitation.smtp().isBusy(); }, 5000));
    QTest::qWait(100);
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_TRUE(Done.isEmpty());
    EXPECT_TRUE(delivered().isEmpty());
}

} // namespace
