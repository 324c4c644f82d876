/*
 * Checks InvitationMail's text helpers without any network: the fixed twelve-line body and the
 * signature format, the parsing of typed text into a recipient list, and the composition of the
 * raw message. Tables of typed text show which inputs yield addresses and which are refused with a
 * reason. The composition test feeds a display name carrying a line break and a non-ASCII letter,
 * and checks that every byte of the output stays printable ASCII.
 */
#include "extras/invite/InvitationMail.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

TEST(InvitationMailTest, BodyIsTheTwelveLinesAndTheSignatureFollowsThem) {
    const QStringList body = InvitationMail::Body();
    ASSERT_EQ(body.size(), 12);
    EXPECT_EQ(body[0], QStringLiteral("Hi!"));
    EXPECT_EQ(body[1], QString());
    EXPECT_EQ(body[3], QStringLiteral("Nirvo is a revolutionary product which let you receive "
                                      "phone calls while surfing the Internet."));
    EXPECT_EQ(body[7], QStringLiteral("3) And most important - Nirvo is free!"));
    EXPECT_EQ(body[9], QStringLiteral("You can download Nirvo at http://www.nirvo.com/download"));
    EXPECT_EQ(body[10], QString());
    EXPECT_EQ(body[11], QStringLiteral("Bye,"));
    EXPECT_EQ(InvitationMail::SignatureLine(QStringLiteral("Dana Levi"),
                                            QStringLiteral("dana@example.org")),
              QStringLiteral("    Dana Levi / dana@example.org"));
}

TEST(InvitationMailTest, RecipientsAreOneAddressPerLineAndNothingElse) {
    struct Row {
        const char* typed;
        QStringList expected; // empty with refused set: refused
        bool refused;
    };
    // Spaces around an address, blank lines and a stray CR are dropped; anything else on a line,
    // such as a comma list, brackets, a tab or inner space, two @ signs or a non-ASCII letter,
    // refuses the whole input.
    const Row rows[] = {
        {"friend@example.org", {QStringLiteral("friend@example.org")}, false},
        {"a@x.org\nb@y.org", {QStringLiteral("a@x.org"), QStringLiteral("b@y.org")}, false},
        {"  a@x.org \r\n\r\n b@y.org\r",
         {QStringLiteral("a@x.org"), QStringLiteral("b@y.org")},
         false},
        {"a@x.org\r\nRCPT TO:<victim@y.org>", {}, true},
        {"<a@x.org>", {}, true},
        {"a@x.org>\r\nDATA", {}, true},
        {"a@x.org, b@y.org", {}, true},
        {"first last@x.org", {}, true},
        {"no-at-sign", {}, true},
        {"a@b@c", {}, true},
        {"a@x.org\tBcc: b@y.org", {}, true},
        {"caf\xc3\xa9@x.org", {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        QString bad;
        // fromUtf8 turns the bytes of the last row into an accented letter before parsing.
        const auto got = InvitationMail::Recipients(QString::fromUtf8(row.typed), &bad);
        if (row.refused) {
            EXPECT_FALSE(got.has_value());
            // A refusal always comes with a reason in bad, shown in the trace when an accepted row
            // fails.
            EXPECT_FALSE(bad.isEmpty());
        } else {
            ASSERT_TRUE(got.has_value()) << bad.toStdString();
            EXPECT_EQ(*got, row.expected);
        }
    }
}

TEST(InvitationMailTest, ComposedMessageIsPlainAsciiAndFieldsCannotAddHeaders) {
    InvitationMail::Message m;
    // CR, LF and the non-ASCII letter each become "?" in the From header, three in all, so no Bcc
    // line can appear.
    m.fromName = QStringLiteral("Eve\r\nBcc: everyone@example.org \u05d0");
    m.fromAddress = QStringLiteral("eve@example.org");
    m.to = {QStringLiteral("a@x.org"), QStringLiteral("b@y.org")};
    m.subject = QStringLiteral("Nirvo");
    m.bodyLines = {QStringLiteral("Hi!"), QString(), QStringLiteral(".")};
    // A fixed offset of two hours is written as +0200 without conversion, and the day appears as 1
    // with no leading zero.
    m.date = QDateTime(QDate(2026, 3, 1), QTime(9, 5, 7), QTimeZone(2 * 3600));
    const QByteArray data = InvitationMail::Compose(m);

    const QList<QByteArray> lines = data.split('\n');
    for (const QByteArray& line : lines) {
        EXPECT_FALSE(line.startsWith("Bcc:")) << line.toStdString();
        for (char c : line)
            EXPECT_TRUE((c >= 0x20 && c < 0x7f) || c == '\r') << int(c);
    }
    // The lone "." body line is kept as written, and every line, including the last, ends in CRLF.
    EXPECT_EQ(data, QByteArray("Date: Sun, 1 Mar 2026 09:05:07 +0200\r\n"
                               "From: \"Eve??Bcc: everyone@example.org ?\" <eve@example.org>\r\n"
                               "To: a@x.org, b@y.org\r\n"
                               "Subject: Nirvo\r\n"
                               "MIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                               "Content-Transfer-Encoding: 7bit\r\n"
                               "\r\n"
                               "Hi!\r\n"
                               "\r\n"
                               ".\r\n"));
    // An empty sender is accepted, while one carrying CRLF and a further command is not.
    EXPECT_TRUE(InvitationMail::IsSafeSender(QString()));
    EXPECT_FALSE(InvitationMail::IsSafeSender(QStringLiteral("a@x.org>\r\nRCPT TO:<b@y.org")));
}

} // namespace
