/*
 * Checks the parts of mail forwarding that need no network: composing a mail from its parts, the
 * subject and body wording, forward settings kept in a registry, and the outbox on disk. Composed
 * mails are parsed back with MailParse to show that headers, body and attachment survive encoding.
 * Settings pass through an in-memory registry, including hand-edited values, and the outbox test
 * opens a second outbox on the same folder to stand for a restart.
 */
#include "MailParse.h"

#include "messages/forward/ForwardMail.h"
#include "messages/forward/ForwardSettings.h"
#include "messages/forward/MailOutbox.h"
#include "platform/registry/MemoryRegistry.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

// The body and file name carry non-ASCII letters, and the file name also holds a space and quotes.
// The attachment is 70001 random bytes, so every byte value must survive encoding, and 70001 = 3 ×
// 23333 + 2 leaves a partial last Base64 group. QTimeZone(3600) gives the fixed +01:00 offset that
// the Date check expects.
ForwardMail::Parts sampleParts(const QString& subject) {
    ForwardMail::Parts parts;
    parts.from = QStringLiteral("nirvo@example.org");
    parts.to = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    parts.subject = subject;
    parts.body = QStringLiteral("Caller: Zoë\nTime: now\n");
    parts.date = QDateTime(QDate(2026, 12, 14), QTime(9, 30, 5), QTimeZone(3600));
    parts.messageId = "1@nirvo.invalid";
    parts.attachmentName = QStringLiteral("Zoë \"x\"_2026.wav");
    parts.attachmentType = "audio/wav";
    QByteArray sound(70001, Qt::Uninitialized);
    for (char& c : sound)
        c = char(QRandomGenerator::global()->bounded(256));
    parts.attachment = sound;
    return parts;
}

TEST(ForwardMailTest, ComposedMailReadsBackWithShortLines) {
    struct Case {
        QString subject;
    };
    // Plain ASCII, accented Latin, a long Cyrillic subject with a symbol that must be encoded and
    // folded over lines, and a CR LF meant to start an extra header.
    const Case cases[] = {
        {QStringLiteral("Voice message from 5551234, 2026-12-14 09:30:05")},
        {QStringLiteral("Voice message from Zoë Ångström (5551234)")},
        {QStringLiteral("Голосовое сообщение от Анны Карениной, очень длинное имя звонящего, "
                        "2026-12-14 09:30:05 ☎")},
        {QStringLiteral("Line\r\nBcc: injected@example.org")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject.toStdString());
        const ForwardMail::Parts parts = sampleParts(c.subject);
        const QByteArray mail = ForwardMail::compose(parts);
        // Each line is at most 78 characters and holds only printable ASCII apart from the CR
        // before its LF, so all non-ASCII text must be encoded.
        for (const QByteArray& line : mail.split('\n')) {
            EXPECT_LE(line.size(), 78);
            for (char ch : line)
                ASSERT_TRUE(ch == '\r' || (ch >= 0x20 && ch < 0x7f)) << line.toStdString();
        }
        EXPECT_EQ(mail.count("\r\n"), mail.count('\n')) << "every line ends in CR LF";
        // The subject decodes back exactly, the injected one included, and no Bcc line appears
        // among the headers.
        EXPECT_EQ(MailParse::header(mail, "Subject"), c.subject);
        EXPECT_FALSE(MailParse::headers(mail).contains("\r\nBcc:"));
        EXPECT_EQ(MailParse::header(mail, "To"), QStringLiteral("a@example.org, b@example.org"));
        EXPECT_EQ(MailParse::header(mail, "Date"),
                  QStringLiteral("Mon, 14 Dec 2026 09:30:05 +0100"));
        EXPECT_EQ(MailParse::part(mail, "audio/wav"), parts.attachment);
        EXPECT_EQ(QString::fromUtf8(MailParse::part(mail, "text/plain")),
                  QStringLiteral("Caller: Zoë\r\nTime: now\r\n"));
        // The quote in the file name cannot end the parameter early.
        EXPECT_TRUE(mail.contains(" filename=\"Zo_ _x__2026.wav\"\r\n"));
    }
}

TEST(ForwardMailTest, SubjectAndBodyNameTheCaller) {
    // About holds name, number, time text, length in seconds and folder; 75.4 s shows as 1:15, one
    // minute and 15 whole seconds.
    const ForwardMail::About both{QStringLiteral("Dana Levi"), QStringLiteral("5551234"),
                                  QStringLiteral("2026-12-14 09:30:05"), 75.4,
                                  QStringLiteral("Inbox")};
    EXPECT_EQ(ForwardMail::subject(both),
              QStringLiteral("Voice message from Dana Levi (5551234), 2026-12-14 09:30:05"));
    EXPECT_EQ(ForwardMail::body(both),
              QStringLiteral("A new voice message has arrived.\n\nCaller: Dana Levi 5551234\n"
                             "Time: 2026-12-14 09:30:05\nLength: 1:15\nFolder: Inbox\n\n"
                             "The recording is attached.\n"));
    const ForwardMail::About nobody{{}, {}, {}, 0, QStringLiteral("Inbox")};
    EXPECT_EQ(ForwardMail::subject(nobody), QStringLiteral("Voice message from unknown caller"));
}

TEST(ForwardSettingsTest, HiveValuesRoundTripAndBadOnesKeepDefaults) {
    MemoryRegistry reg;
    ForwardSettings s;
    s.enabled = true;
    s.to = {QStringLiteral("a@example.org"), QStringLiteral("b@example.org")};
    s.from = QStringLiteral("me@example.org");
    s.server = QStringLiteral("mail.example.org");
    s.port = 465;
    s.security = SmtpSender::Security::Tls;
    s.user = QStringLiteral("me");
    s.format = ExportFormat::Flac;
    // Saving writes Enabled as YES, the addresses as one comma list, security in lower case and
    // the port as an integer.
    ASSERT_TRUE(s.save(reg));
    EXPECT_EQ(reg.readString(ForwardSettings::Key, QStringLiteral("Enabled")),
              QStringLiteral("YES"));
    EXPECT_EQ(reg.readString(ForwardSettings::Key, QStringLiteral("To")),
              QStringLiteral("a@example.org,b@example.org"));
    EXPECT_EQ(reg.readString(ForwardSettings::Key, QStringLiteral("Security")),
              QStringLiteral("tls"));
    EXPECT_EQ(reg.readInteger(ForwardSettings::Key, QStringLiteral("Port")), 465u);
    const ForwardSettings back = ForwardSettings::load(reg);
    EXPECT_TRUE(back.enabled);
    EXPECT_EQ(back.to, s.to);
    EXPECT_EQ(back.from, s.from);
    EXPECT_EQ(back.server, s.server);
    EXPECT_EQ(back.port, 465);
    EXPECT_EQ(back.security, SmtpSender::Security::Tls);
    EXPECT_EQ(back.user, s.user);
    EXPECT_EQ(back.format, ExportFormat::Flac);

    // An administrator's hand-written values: odd case and spacing are read, nonsense is not.
    reg.writeString(ForwardSettings::Key, QStringLiteral("Enabled"), QStringLiteral("no"));
    reg.writeString(ForwardSettings::Key, QStringLiteral("To"),
                    QStringLiteral(" x@y.z ; , w@v.u "));
    reg.writeString(ForwardSettings::Key, QStringLiteral("Security"), QStringLiteral("STARTTLS"));
    reg.writeInteger(ForwardSettings::Key, QStringLiteral("Port"), 70000);
    reg.writeString(ForwardSettings::Key, QStringLiteral("Format"), QStringLiteral("aiff"));
    const ForwardSettings odd = ForwardSettings::load(reg);
    EXPECT_FALSE(odd.enabled);
    EXPECT_EQ(odd.to, (QStringList{QStringLiteral("x@y.z"), QStringLiteral("w@v.u")}));
    EXPECT_EQ(odd.security, SmtpSender::Security::StartTls);
    EXPECT_EQ(odd.port, ForwardSettings::DefaultPort);
    EXPECT_EQ(odd.format, ExportFormat::Wav);

    const ForwardSettings none = ForwardSettings::load(MemoryRegistry());
    EXPECT_FALSE(none.enabled);
    EXPECT_FALSE(none.complete());
}

TEST(MailOutboxTest, KeepsEachMailOnceAndIsBounded) {
    QTemporaryDir dir;
    MailOutbox outbox(dir.path() + QStringLiteral("/outbox"));
    const MailOutbox::Mail mail{QStringLiteral("msg-7-100"),
                                QStringLiteral("a@b.c"),
                                {QStringLiteral("d@e.f"), QStringLiteral("g@h.i")},
                                "body\r\n"};
    // A second add of the same key is refused as AlreadyKnown, both before and after the mail is
    // sent.
    EXPECT_EQ(outbox.add(mail), MailOutbox::AddResult::Added);
    EXPECT_EQ(outbox.add(mail), MailOutbox::AddResult::AlreadyKnown);
    EXPECT_EQ(outbox.waiting(), QStringList{mail.key});
    // A fresh outbox on the same folder reads the mail back, so the queue lives on disk.
    const auto back = MailOutbox(outbox.directory()).read(mail.key); // as after a restart
    ASSERT_TRUE(back);
    EXPECT_EQ(back->from, mail.from);
    EXPECT_EQ(back->to, mail.to);
    EXPECT_EQ(back->message, mail.message);
    ASSERT_TRUE(outbox.markSent(mail.key));
    EXPECT_TRUE(outbox.waiting().isEmpty());
    EXPECT_TRUE(outbox.wasSent(mail.key));
    EXPECT_EQ(outbox.add(mail), MailOutbox::AddResult::AlreadyKnown) << "sent once, never again";

    // Keys become file names: nothing that could leave the folder.
    for (const QString& bad : {QStringLiteral("../x"), QStringLiteral("a/b"), QString(),
                               QStringLiteral("a.b"), QString(101, QLatin1Char('k'))})
        EXPECT_FALSE(MailOutbox::isValidKey(bad)) << bad.toStdString();
    EXPECT_FALSE(outbox.read(QStringLiteral("../../etc/passwd")));

    // A damaged file reads as nothing rather than as a half mail.
    QFile damaged(outbox.directory() + QStringLiteral("bad.mail"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("NIRVO-MAIL 1\nfrom a@b.c\n");
    damaged.close();
    EXPECT_FALSE(outbox.read(QStringLiteral("bad")));

    MailOutbox::Mail big = mail;
    big.key = QStringLiteral("big");
    big.message = QByteArray(MailOutbox::MaxMailBytes + 1, 'x');
    EXPECT_EQ(outbox.add(big), MailOutbox::AddResult::TooBig);
    // Adds MaxMails − 1 new mails, after which MaxMails are counted as waiting, so "last" is
    // refused as Full and not added.
    for (int i = 0; i < MailOutbox::MaxMails - 1; ++i) {
        MailOutbox::Mail m = mail;
        m.key = QStringLiteral("m%1").arg(i);
        ASSERT_EQ(outbox.add(m), MailOutbox::AddResult::Added);
    }
    MailOutbox::Mail last = mail;
    last.key = QStringLiteral("last");
    EXPECT_EQ(outbox.add(last), MailOutbox::AddResult::Full);
    EXPECT_EQ(outbox.waiting().size(), MailOutbox::MaxMails);
}

} // namespace
