/*
 * Runs the forwarder end to end against a local SMTP relay script started as a child process, with
 * its outbox and work folder in a temporary directory. Relay starts the script, takes its port
 * from the line it prints when listening and parses each printed message line as JSON.
 * makeForwarder rebuilds outbox and forwarder from what is on disk, acting as a program start,
 * while tests change Settings between calls. The cases cover a single send with its attachment,
 * certificate trust for StartTls and Tls with login, test mails, retries after refusal or a
 * dropped connection, delivery after a restart, and forwarding to typed addresses.
 */
#include "../export/ExportFixture.h"
#include "MailParse.h"
#include "support/TestPaths.h"

#include "core/TimeSource.h"
#include "messages/forward/MailForwarder.h"
#include "support/DevServerProcess.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The development server's mail relay on a port of its own choosing.
class Relay {
public:
    explicit Relay(const QStringList& args) {
        Process = std::make_unique<DevServerProcess>(
            QStringLiteral(NIRVO_SYSTEM_PYTHON),
            QStringList{TestPaths::sourceDir() + QStringLiteral("/tools/devserver/smtpsink.py")} +
                args);
        // Port stays 0 when the script does not start or never prints its listening line; useRelay
        // asserts against that. The port is the second space-separated word, so "listening 40123"
        // gives 40123.
        if (Process->started() && Process->waitLine(QStringLiteral("listening ")))
            Port = quint16(Process->line(QStringLiteral("listening ")).section(' ', 1).toUInt());
    }
    quint16 port() const { return Port; }
    // Parses, as one JSON object each, the text after the eight-character "message " prefix of
    // every such line printed so far.
    QList<QJsonObject> messages() const {
        QList<QJsonObject> out;
        for (const QString& line : Process->linesStartingWith(QStringLiteral("message ")))
            out.append(QJsonDocument::fromJson(line.mid(8).toUtf8()).object());
        return out;
    }
    DevServerProcess& output() { return *Process; }

private:
    std::unique_ptr<DevServerProcess> Process;
    quint16 Port = 0;
};

// A loopback port nobody listens on (taken and given back).
quint16 closedPort() {
    QTcpServer server;
    // Port 0 asks the system for any free port.
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

class MailForwarderTest : public ::testing::Test {
protected:
    // The first 30 s pause after a failure passes in 30 ms.
    TimeSource Time{1000.0};
    TestLog Log;
    QTemporaryDir Dir;
    ForwardSettings Settings;
    QString Password = QStringLiteral("s3cret");
    // Held by pointer so makeForwarder can replace both.
    std::unique_ptr<MailOutbox> Outbox;
    std::unique_ptr<MailForwarder> Forwarder;
    QStringList Problems;
    QString Cert, Key;

    void SetUp() override {
        Settings.enabled = true;
        Settings.server = QStringLiteral("127.0.0.1");
        Settings.from = QStringLiteral("nirvo@example.org");
        Settings.to = {QStringLiteral("me@example.org"), QStringLiteral("desk@example.org")};
        // No port is set here; useRelay fills it in from the relay.
        Settings.security = SmtpSender::Security::None;
        makeForwarder();
    }
    // As at a start: the outbox is read from the disk again.
    void makeForwarder() {
        // The forwarder goes first because it holds a reference to the outbox that is about to be
        // replaced.
        Forwarder.reset();
        Outbox = std::make_unique<MailOutbox>(Dir.path() + QStringLiteral("/outbox"));
        // Settings and the password are read through these lambdas; the tests rely on this to see
        // changes to Settings without a rebuild.
        Forwarder = std::make_unique<MailForwarder>(MailForwarder::Parts{
            Time, *Outbox, [this] { return Settings; }, [this] { return Password; },
            Dir.path() + QStringLiteral("/work")});
        // Real seconds on the sped-up clock: a loaded machine still connects in time.
        Forwarder->setTimeouts({20 * 1000 * 1000, 40 * 1000 * 1000});
        // Every problem text is kept so a test can count how often the user was told.
        QObject::connect(Forwarder.get(), &MailForwarder::problem,
                         [this](const QString& text) { Problems.append(text); });
    }
    void useRelay(Relay& relay) {
        ASSERT_NE(relay.port(), 0);
        Settings.port = relay.port();
    }
    // A self-signed certificate for 127.0.0.1, made now.
    void makeCertificate() {
        Cert = Dir.path() + QStringLiteral("/cert.pem");
        Key = Dir.path() + QStringLiteral("/key.pem");
        QProcess openssl;
        openssl.start(QStringLiteral(NIRVO_OPENSSL),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                       QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                       QStringLiteral("-keyout"), Key, QStringLiteral("-out"), Cert,
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                       QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(30000));
        ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();
    }
    // Files the numbered message in the inbox under Dir with a fixed caller and time and the
    // shared test samples, and returns its data.
    Call_Data_Type putMessage(qint32 number) {
        const QString inbox = Dir.path() + QStringLiteral("/calls/inbox/");
        QDir().mkpath(inbox);
        return ExportFixture::PutMessage(inbox, number, QStringLiteral("5551234"),
                                         QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5)),
                                         ExportFixture::TestSamples());
    }
    bool waitSent(int n = 1) {
        // True once the outbox has nothing waiting and no send is under way, within 20 s.
        return QTest::qWaitFor(
            [&] { return Outbox->waiting().isEmpty() && !Forwarder->isSending() && n >= 0; },
            20000);
    }
    bool waitFailures(int n) {
        return QTest::qWaitFor([&] { return Forwarder->failures() >= n; }, 20000);
    }
};

TEST_F(MailForwarderTest, NewMessageGoesOnceAsOneMailWithTheSoundAttached) {
    Relay relay({});
    useRelay(relay);
    QSignalSpy sent(Forwarder.get(), &MailForwarder::mailSent);
    const Call_Data_Type filed = putMessage(42);
    // As the program finds it from the number arrival announces.
    const auto found = MailForwarder::findFiled(filed.Folder, 42);
    ASSERT_TRUE(found);
    EXPECT_FALSE(MailForwarder::findFiled(filed.Folder, 41));
    const Call_Data_Type& message = *found;
    EXPECT_EQ(message.CallTime, filed.CallTime);
    // True means queued; the spy then waits for mailSent while the relay prints the mail it
    // received.
    ASSERT_TRUE(
        Forwarder->forwardNew(message, QStringLiteral("Zoë Levi"), QStringLiteral("Inbox")));
    ASSERT_TRUE(sent.wait(20000));
    ASSERT_TRUE(relay.output().waitLines(QStringLiteral("message "), 1));
    const QJsonObject got = relay.messages().first();
    EXPECT_EQ(got.value(QStringLiteral("from")).toString(), Settings.from);
    EXPECT_EQ(got.value(QStringLiteral("to")).toVariant().toStringList(), Settings.to);
    // The relay's data field is the raw mail text, which the encoding keeps in ASCII, so Latin-1
    // bytes reproduce it.
    const QByteArray mail = got.value(QStringLiteral("data")).toString().toLatin1();
    EXPECT_EQ(MailParse::header(mail, "Subject"),
              QStringLiteral("Voice message from Zoë Levi (5551234), 2026-12-14 09:30:05"));
    const QString body = QString::fromUtf8(MailParse::part(mail, "text/plain"));
    EXPECT_TRUE(body.contains(QStringLiteral("Caller: Zoë Levi 5551234\r\n")));
    // TestSamples make a recording that shows as 0:01.
    EXPECT_TRUE(body.contains(QStringLiteral("Length: 0:01\r\n")));
    EXPECT_TRUE(body.contains(QStringLiteral("Folder: Inbox\r\n")));
    // The attachment is the stored sound, sample for sample.
    const QString back = Dir.path() + QStringLiteral("/back.wav");
    QFile file(back);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(MailParse::part(mail, "audio/wav"));
    file.close();
    const ExportFixture::Decoded decoded = ExportFixture::Decode(back);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.samples, ExportFixture::TestSamples());
    EXPECT_TRUE(Outbox->waiting().isEmpty());
    EXPECT_TRUE(QDir(Dir.path() + QStringLiteral("/work")).isEmpty()) << "no attachment left";

    // Filed again (a repeated signal, a restart): nothing new is queued or sent.
    makeForwarder();
    // forwardNew still returns true, but the rebuilt outbox knows this mail's key, so nothing is
    // queued and retryNow finds nothing to send.
    EXPECT_TRUE(Forwarder->forwardNew(message, QString(), QStringLiteral("Inbox")));
    Forwarder->retryNow();
    EXPECT_FALSE(Forwarder->isSending());
    EXPECT_TRUE(Outbox->waiting().isEmpty());
    EXPECT_EQ(relay.messages().size(), 1);

    // Switched off: nothing is queued.
    Settings.enabled = false;
    // With forwarding off, forwardNew returns false, because Settings are read at the call.
    EXPECT_FALSE(Forwarder->forwardNew(putMessage(43), QString(), QStringLiteral("Inbox")));
    EXPECT_TRUE(Outbox->waiting().isEmpty());
}

TEST_F(MailForwarderTest, StartTlsAndTlsWithLoginTrustOnlyTheGivenCertificate) {
    makeCertificate();
    struct Case {
        const char* name;
        SmtpSender::Security security;
        QStringList args;
    };
    const Case cases[] = {
        {"starttls",
         SmtpSender::Security::StartTls,
         {QStringLiteral("--starttls"), Cert, Key, QStringLiteral("--auth"),
          QStringLiteral("fwd:s3cret")}},
        {"tls",
         SmtpSender::Security::Tls,
         {QStringLiteral("--tls"), Cert, Key, QStringLiteral("--auth"),
          QStringLiteral("fwd:s3cret")}},
    };
    qint32 number = 50;
    // Each case gets its own relay, a forwarder rebuilt with no CA file, and a fresh problem list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Relay relay(c.args);
        useRelay(relay);
        Settings.security = c.security;
        Settings.user = QStringLiteral("fwd");
        Settings.caFile.clear();
        Problems.clear();
        makeForwarder();
        // Without the certificate trusted the relay is not believed, and the mail waits.
        ASSERT_TRUE(
            Forwarder->forwardNew(putMessage(++number), QString(), QStringLiteral("Inbox")));
        // Exactly one failure, no delivered mail, the mail still waiting and one problem reported.
        ASSERT_TRUE(waitFailures(1));
        EXPECT_EQ(relay.messages().size(), 0);
        EXPECT_EQ(Outbox->waiting().size(), 1);
        EXPECT_EQ(Problems.size(), 1);
        // Trusted (as an administrator sets it, or the program): the waiting mail goes with the
        // login.
        if (c.security == SmtpSender::Security::Tls)
            Forwarder->setCaFile(Cert);
        else
            Settings.caFile = Cert;
        Forwarder->retryNow();
        ASSERT_TRUE(relay.output().waitLines(QStringLiteral("message "), 1));
        ASSERT_TRUE(waitSent());
        EXPECT_TRUE(relay.output().hasLine(QStringLiteral("auth ")));
        // Every auth line the relay printed must be a successful PLAIN or LOGIN login.
        EXPECT_EQ(relay.output().count(QStringLiteral("auth ")),
                  relay.output().count(QStringLiteral("auth PLAIN ok")) +
                      relay.output().count(QStringLiteral("auth LOGIN ok")));
    }
}

TEST_F(MailForwarderTest, TestMailReportsTheServersAnswer) {
    makeCertificate();
    Relay relay({QStringLiteral("--starttls"), Cert, Key, QStringLiteral("--auth"),
                 QStringLiteral("fwd:s3cret")});
    useRelay(relay);
    Settings.security = SmtpSender::Security::StartTls;
    Settings.user = QStringLiteral("fwd");
    Forwarder->setCaFile(Cert);
    QSignalSpy done(Forwarder.get(), &MailForwarder::testFinished);
    // A wrong password must fail with a non-empty reason as the second argument of testFinished;
    // the right one must succeed with a reply starting 250.
    Forwarder->sendTest(Settings, QStringLiteral("wrong"));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_FALSE(done.last().at(0).toBool());
    EXPECT_FALSE(done.last().at(1).toString().isEmpty());
    Forwarder->sendTest(Settings, QStringLiteral("s3cret"));
    ASSERT_TRUE(done.wait(20000));
    EXPECT_TRUE(done.last().at(0).toBool()) << done.last().at(1).toString().toStdString();
    EXPECT_TRUE(done.last().at(1).toString().startsWith(QStringLiteral("250")))
        << done.last().at(1).toString().toStdString();
    ASSERT_TRUE(relay.output().waitLines(QStringLiteral("message "), 1));
    // The test mail carries a fixed subject.
    EXPECT_EQ(MailParse::header(
                  relay.messages().first().value(QStringLiteral("data")).toString().toLatin1(),
                  "Subject"),
              QStringLiteral("Nirvo test mail"));
    EXPECT_TRUE(Outbox->waiting().isEmpty()) << "a test mail does not go through the outbox";
}

TEST_F(MailForwarderTest, RefusedOrDroppedMailWaitsAndGoesOnceLater) {
    struct Case {
        const char* name;
        QStringList args;
    };
    // The relay refuses the recipients, refuses the data, or drops the connection while the mail
    // is being sent.
    const Case cases[] = {
        {"refused", {QStringLiteral("--refuse"), QStringLiteral("rcpt")}},
        {"refused data", {QStringLiteral("--refuse"), QStringLiteral("data")}},
        {"dropped mid-mail", {QStringLiteral("--drop"), QStringLiteral("data")}},
    };
    qint32 number = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Problems.clear();
        makeForwarder();
        {
            Relay bad(c.args);
            useRelay(bad);
            ASSERT_TRUE(
                Forwarder->forwardNew(putMessage(++number), QString(), QStringLiteral("Inbox")));
            ASSERT_TRUE(
                Forwarder->forwardNew(putMessage(++number), QString(), QStringLiteral("Inbox")));
            // Tried again after a pause that grows, and the user told once.
            ASSERT_TRUE(waitFailures(3));
            // Three failures over two waiting mails still make only one problem, and the pause has
            // at least doubled from FirstRetryMs.
            EXPECT_EQ(Problems.size(), 1) << Problems.join(QLatin1Char('|')).toStdString();
            EXPECT_GE(Forwarder->retryPauseMs(), 2 * MailForwarder::FirstRetryMs);
            EXPECT_EQ(Outbox->waiting().size(), 2);
        }
        Relay good({});
        // Settings now point at the good relay's port; retryNow sends both waiting mails and
        // resets the pause to 0.
        useRelay(good);
        Forwarder->retryNow(); // as at a connect
        ASSERT_TRUE(good.output().waitLines(QStringLiteral("message "), 2));
        ASSERT_TRUE(waitSent());
        EXPECT_EQ(good.messages().size(), 2);
        EXPECT_EQ(Forwarder->retryPauseMs(), 0);
    }
}

TEST_F(MailForwarderTest, MailWaitingAtTheEndGoesAfterARestart) {
    // Nothing listens on this port, so the first try fails and the mail stays in the outbox.
    Settings.port = closedPort();
    const Call_Data_Type message = putMessage(70);
    ASSERT_TRUE(Forwarder->forwardNew(message, QString(), QStringLiteral("Inbox")));
    ASSERT_TRUE(waitFailures(1));
    ASSERT_EQ(Outbox->waiting().size(), 1);
    // The forwarder is destroyed with the mail still waiting on disk.
    Forwarder.reset();
    QFile::remove(message.GetWavPath()); // the mail holds its sound; the message may be gone

    Relay relay({});
    useRelay(relay);
    // The rebuilt forwarder reads the waiting mail from the outbox folder and sends it even though
    // the sound file is gone.
    makeForwarder();
    Forwarder->retryNow(); // the start
    ASSERT_TRUE(relay.output().waitLines(QStringLiteral("message "), 1));
    ASSERT_TRUE(waitSent());
    EXPECT_EQ(relay.messages().size(), 1);
    // The mail's key, as keyOf gives it for the message, is now recorded as sent.
    EXPECT_TRUE(Outbox->wasSent(MailForwarder::keyOf(message)));
}

TEST_F(MailForwarderTest, ForwardToTypedAddresses) {
    Relay relay({});
    useRelay(relay);
    Settings.enabled = false; // the per-message command needs only the relay
    QString error;
    // forwardTo sends only to the given addresses, not Settings.to, and reports through error when
    // it fails.
    ASSERT_TRUE(Forwarder->forwardTo(putMessage(80), QString(), QStringLiteral("Saved"),
                                     {QStringLiteral("friend@example.org")}, &error))
        << error.toStdString();
    ASSERT_TRUE(relay.output().waitLines(QStringLiteral("message "), 1));
    EXPECT_EQ(relay.messages().first().value(QStringLiteral("to")).toVariant().toStringList(),
              QStringList{QStringLiteral("friend@example.org")});
    // With no server set, forwardTo returns false and fills error.
    Settings.server.clear();
    EXPECT_FALSE(Forwarder->forwardTo(putMessage(81), QString(), QStringLiteral("Saved"),
                                      {QStringLiteral("friend@example.org")}, &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
