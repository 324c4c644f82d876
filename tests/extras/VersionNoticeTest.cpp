/*
 * Checks the version notice's pure helpers: the question and caption text shown to the user, which
 * download base addresses are accepted, whether a peer counts as the configured server, and how
 * received and total byte counts become a progress gauge position. Each table-driven test wraps
 * its rows in SCOPED_TRACE, so a failure names the row that caused it.
 */
#include "extras/download/VersionNotice.h"

#include <gtest/gtest.h>

namespace {

TEST(VersionNoticeTest, QuestionAndCaption) {
    EXPECT_EQ(VersionNotice::QuestionText(1),
              QStringLiteral("A New version of Nirvo is available.\r\n"
                             "Would you like to download it now?"));
    // Argument 7 gives the same upgrade question as 1, while 0 gives the longer wording for a
    // version that is no longer supported.
    EXPECT_EQ(VersionNotice::QuestionText(7), VersionNotice::QuestionText(1));
    EXPECT_EQ(
        VersionNotice::QuestionText(0),
        QStringLiteral("The Nirvo version you are currently running is no longer supported.\r\n"
                       "Would you like to download the newest version now?\r\n"
                       "(You will not be able to receive calls until you do)."));
    EXPECT_EQ(VersionNotice::Caption(QStringLiteral("12.345")),
              QStringLiteral("Version 12.345 is available"));
}

TEST(VersionNoticeTest, OnlyWebAddressesAreFetched) {
    struct Row {
        const char* base;
        // A null expected address marks a row whose base must be refused.
        const char* expected; // nullptr: refused
    };
    // Only http and https bases with a host are accepted. The scheme is lowercased, as in HTTPS
    // becoming https, and the file name is added to the base as it stands, even after a query such
    // as ?b=. Other schemes, a bare path, a URL with no host and an empty string give no address.
    const Row rows[] = {
        {"http://127.0.0.1/dl/", "http://127.0.0.1/dl/Nirvo9x.exe"},
        {"HTTPS://download.example/nirvo/", "https://download.example/nirvo/Nirvo9x.exe"},
        {"http://host:8080/a?b=", "http://host:8080/a?b=Nirvo9x.exe"},
        {"file:///etc/", nullptr},
        {"ftp://host/", nullptr},
        {"javascript:alert(1)//", nullptr},
        {"data:text/plain,", nullptr},
        {"/local/path/", nullptr},
        {"http:///no-host/", nullptr},
        {"", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.base);
        const auto url = VersionNotice::DownloadAddress(QString::fromLatin1(row.base));
        if (row.expected) {
            ASSERT_TRUE(url.has_value());
            EXPECT_EQ(url->toString(), QString::fromLatin1(row.expected));
        } else {
            // The streamed text runs only when the check fails, that is when a refused base
            // produced an address, so dereferencing url here prints that address.
            EXPECT_FALSE(url.has_value()) << url->toString().toStdString();
        }
    }
}

TEST(VersionNoticeTest, OnlyTheConfiguredServerIsTrusted) {
    struct Row {
        const char* peer;
        const char* configured;
        bool trusted;
    };
    // A peer matches when it equals the configured address after surrounding spaces are trimmed,
    // and an IPv4-mapped IPv6 peer counts as its IPv4 form. An empty or unparsable configuration
    // trusts no peer.
    const Row rows[] = {
        {"127.0.0.1", "127.0.0.1", true}, {"::ffff:10.0.0.5", "10.0.0.5", true},
        {"10.0.0.5", " 10.0.0.5 ", true}, {"10.0.0.6", "10.0.0.5", false},
        {"127.0.0.1", "", false},         {"127.0.0.1", "not an address", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.peer) + " / " + row.configured);
        EXPECT_EQ(VersionNotice::FromConfiguredServer(QHostAddress(QString::fromLatin1(row.peer)),
                                                      QString::fromLatin1(row.configured)),
                  row.trusted);
    }
}

TEST(VersionNoticeTest, GaugeIsTheRoundedPercentage) {
    struct Row {
        qint64 received, total;
        std::optional<int> position;
    };
    // The position is the percentage rounded to the nearest whole number: 1/3 gives 33 and 2/3
    // (66.67) gives 67. It stops at 100 when more arrives than was announced, and there is none
    // when the total is zero or negative. The last row uses byte counts near 2^42 and must still
    // give 75.
    const Row rows[] = {
        {1, 3, 33},
        {2, 3, 67},
        {0, 3, 0},
        {3, 3, 100},
        {1, 200, 1},
        {5, 3, 100},           // never past the end
        {10, 0, std::nullopt}, // no length announced
        {10, -1, std::nullopt},
        {qint64(3) << 40, qint64(4) << 40, 75}, // no overflow on large files
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.received) + "/" + std::to_string(row.total));
        EXPECT_EQ(VersionNotice::GaugePosition(row.received, row.total), row.position);
    }
}

} // namespace
