/*
 * Tests that PeerFile::parse takes the phone number, dial command, modem setup strings, device,
 * user name and an allowed subset of link options out of pppd peer-file text. It reads the chat
 * script either inline on the connect line or through the lookup function passed to it. The
 * PppLink tests check the other direction: the pppd command line, and the generated options file
 * with quoted credentials and its refusal of line breaks. They also check how pppd output lines
 * and exit statuses map to state numbers, error codes, descriptions and suggested fixes.
 * PeerFile::words is used to confirm that the quoting optionsFile writes reads back as the text
 * that went in.
 */
#include "platform/dialup/PeerFile.h"
#include "platform/dialup/PppLink.h"

#include <QHash>
#include <QSet>
#include <gtest/gtest.h>

namespace {
// Chat scripts by path, as the peer files below name them.
std::optional<QString> chat(const QString& path) {
    // The table is built once. A path not in it yields std::nullopt, which is how the tests give
    // parse a chat file that cannot be read.
    static const QHash<QString, QString> scripts = {
        {QStringLiteral("/etc/chatscripts/provider"),
         QStringLiteral("# Debian's form\nABORT BUSY\nABORT \"NO CARRIER\"\nABORT VOICE\n"
                        "ABORT \"NO DIALTONE\"\n\"\" ATZW2\nOK ATDT\\T\nCONNECT \"\"\n")},
        {QStringLiteral("/etc/chatscripts/plain"),
         QStringLiteral("ABORT BUSY\n'' 'AT&F&C1&D2'\nOK-AT-OK ATX3\nOK \"ATDT 03 1234567\"\n"
                        "CONNECT ''\nogin: alice\n")},
        {QStringLiteral("/etc/chatscripts/nodial"), QStringLiteral("'' ATZ\nOK ATM0\n")},
    };
    // contains is checked first because value() alone would give an empty QString both for an
    // absent path and for a script that is empty.
    if (!scripts.contains(path))
        return std::nullopt;
    return scripts.value(path);
}
} // namespace

TEST(PeerFileTest, ReadsNumberSetupDeviceAndUserFromTheFormsDebianWrites) {
    // Expected values are Latin-1 strings, and an empty string means the field must stay empty.
    struct Case {
        const char* name;
        const char* peer;
        const char* number;
        const char* setup; // joined with "|"
        const char* device;
        const char* user;
    };
    // Each case takes one path through the parser. With -T 0123456 and a chat file whose dial line
    // is ATDT\T, the number comes from -T and only ATZW2 counts as setup. With no ATD at all, the
    // -T value is still the number and every send string (ATZ, ATM0) becomes setup. An unclosed
    // quote keeps the number but loses the later lines, and line breaks inside quotes void every
    // field.
    const Case cases[] = {
        {"connect -T with \\T in the chat file",
         "# comment\nuser \"alice@isp\"\n"
         "connect \"/usr/sbin/chat -v -f /etc/chatscripts/provider -T 0123456\"\n"
         "/dev/ttyS0\n115200\nnoauth\n",
         "0123456", "ATZW2", "/dev/ttyS0", "alice@isp"},
        {"number written in the chat file, quoted with its blank",
         "connect '/usr/sbin/chat -v -f /etc/chatscripts/plain'\nttyS1\nuser bob\n", "03 1234567",
         "AT&F&C1&D2|ATX3", "/dev/ttyS1", "bob"},
        {"chat script inline on the connect line",
         "connect \"chat -v ABORT BUSY '' ATZ OK ATDT*31#5551234 CONNECT ''\"\n/dev/modem\n",
         "*31#5551234", "ATZ", "/dev/modem", ""},
        {"-T but no ATD anywhere", "connect \"chat -f /etc/chatscripts/nodial -T 999\"\n", "999",
         "ATZ|ATM0", "", ""},
        {"a chat file that cannot be read", "connect \"chat -f /nowhere -T 42\"\n", "42", "", "",
         ""},
        {"no connect line at all", "/dev/ttyS0\nuser carol\n", "", "", "/dev/ttyS0", "carol"},
        {"backslash-escaped quote in a pppd word", "user \"al\\\"ice\"\n", "", "", "", "al\"ice"},
        {"quote never closed", "connect \"chat -T 5551234\n/dev/ttyS0\nuser dave\n", "5551234", "",
         "", ""},
        {"empty file", "", "", "", "", ""},
        {"line ends inside quotes would be a second modem command or option: not taken",
         "connect \"chat -T '12\r34' ABORT BUSY '' 'ATZ\nATH'\"\nuser \"al\nice\"\n"
         "\"/dev/tty\nS0\"\n",
         "", "", "", ""},
    };
    // The chat lookup is passed so that chat -f paths resolve through the table above. Streaming
    // c.name labels which case failed.
    for (const Case& c : cases) {
        const PeerFile peer = PeerFile::parse(QString::fromLatin1(c.peer), chat);
        EXPECT_EQ(peer.phoneNumber, QString::fromLatin1(c.number)) << c.name;
        // Joining with | lets the ordered setup list be compared as one string.
        EXPECT_EQ(peer.modemSetup.join(QLatin1Char('|')), QString::fromLatin1(c.setup)) << c.name;
        EXPECT_EQ(peer.device, QString::fromLatin1(c.device)) << c.name;
        EXPECT_EQ(peer.userName, QString::fromLatin1(c.user)) << c.name;
    }
}

// Only the options in the expected list survive. noauth, persist, plugin, connect, disconnect,
// call and ipparam are all dropped, and an option's argument comes back in double quotes, as mtu
// "576" shows.
TEST(PeerFileTest, PassesOnlyLinkOptionsAUserMayGivePppd) {
    const PeerFile peer = PeerFile::parse(
        QStringLiteral("noauth\npersist\ndefaultroute\nusepeerdns\nmtu 576\nremotename \"my isp\"\n"
                       "plugin evil.so\nconnect \"chat -T 1\"\ndisconnect /bin/true\ncall other\n"
                       "lcp-echo-interval 30\nnovj\nipparam x\nlocal\nmodem\n"));
    EXPECT_EQ(peer.linkOptions,
              QStringList({QStringLiteral("defaultroute"), QStringLiteral("usepeerdns"),
                           QStringLiteral("mtu \"576\""), QStringLiteral("remotename \"my isp\""),
                           QStringLiteral("lcp-echo-interval \"30\""), QStringLiteral("novj"),
                           QStringLiteral("local"), QStringLiteral("modem")}));
}

// A bare ATD is reported as ATDT, and a lowercase atdp is matched and reported as ATDP. The number
// is whatever follows the command.
TEST(PeerFileTest, DialsTheWayTheChatScriptDoes) {
    struct Case {
        const char* chat;
        const char* dialCommand;
        const char* number;
    };
    const Case cases[] = {
        {"'' ATZ OK ATDT5551234 CONNECT ''", "ATDT", "5551234"},
        {"'' ATZ OK ATDP5551234 CONNECT ''", "ATDP", "5551234"},
        {"'' ATZ OK atdp0301234 CONNECT ''", "ATDP", "0301234"},
        {"'' ATZ OK ATD5551234 CONNECT ''", "ATDT", "5551234"},
    };
    for (const Case& c : cases) {
        // No chat lookup is given here, so only the inline script on the connect line is read.
        const PeerFile peer =
            PeerFile::parse(QStringLiteral("connect \"chat %1\"\n").arg(QLatin1String(c.chat)));
        EXPECT_EQ(peer.dialCommand, QLatin1String(c.dialCommand)) << c.chat;
        EXPECT_EQ(peer.phoneNumber, QLatin1String(c.number)) << c.chat;
    }
}

TEST(PppLinkTest, CommandLineCarriesNoSecretAndTheOptionsFileIsExact) {
    // A default PeerFile with just two link options. Only those two should appear in the options
    // file, in their order.
    PeerFile peer;
    peer.linkOptions = {QStringLiteral("defaultroute"), QStringLiteral("usepeerdns")};
    // arguments takes nothing but the options file path, so the user name and password never
    // appear among pppd's process arguments.
    EXPECT_EQ(PppLink::arguments(QStringLiteral("/run/user/1000/nirvo-ppp-Ab12Cd/options")),
              QStringList({QStringLiteral("call"), QStringLiteral("nirvo"), QStringLiteral("file"),
                           QStringLiteral("/run/user/1000/nirvo-ppp-Ab12Cd/options")}));

    // The password holds a double quote, a backslash and a blank. Each quote and backslash gains a
    // backslash before it, and the whole value is wrapped in double quotes.
    const auto withCredentials =
        PppLink::optionsFile(QStringLiteral("provider"), peer, QStringLiteral("alice@isp"),
                             QStringLiteral("pa\"ss\\w d"));
    ASSERT_TRUE(withCredentials.has_value());
    EXPECT_EQ(*withCredentials,
              QStringLiteral("# Nirvo: the link of one call on the entry \"provider\", over the "
                             "line the modem answered (standard input).\n"
                             "nodetach\n"
                             "defaultroute\n"
                             "usepeerdns\n"
                             "user \"alice@isp\"\n"
                             "password \"pa\\\"ss\\\\w d\"\n"));
    // What pppd reads back is the password as typed.
    EXPECT_EQ(PeerFile::words(*withCredentials).last(), QStringLiteral("pa\"ss\\w d"));

    // An empty user and an empty password leave out both lines instead of writing empty quoted
    // values.
    const auto without =
        PppLink::optionsFile(QStringLiteral("provider"), peer, QString(), QString());
    ASSERT_TRUE(without.has_value());
    EXPECT_EQ(*without, QStringLiteral("# Nirvo: the link of one call on the entry \"provider\", "
                                       "over the line the modem answered (standard input).\n"
                                       "nodetach\n"
                                       "defaultroute\n"
                                       "usepeerdns\n"));

    // A line break would end the option and start another one of the user's choosing.
    EXPECT_FALSE(PppLink::optionsFile(QStringLiteral("provider"), peer, QStringLiteral("a"),
                                      QStringLiteral("x\nplugin evil.so"))
                     .has_value());
    // A carriage return in the user name is refused the same way as a line feed in the password:
    // optionsFile returns no value.
    EXPECT_FALSE(
        PppLink::optionsFile(QStringLiteral("provider"), peer, QStringLiteral("a\rb"), QString())
            .has_value());
}

// States and error codes are compared as the raw numbers the functions return. -1 means the line
// changes no state.
TEST(PppLinkTest, OutputLinesAndExitStatusesMapToStatesAndErrors) {
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("Using interface ppp0")), 4);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("Connect: ppp0 <--> /dev/ttyS0")), 5);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("PAP authentication succeeded")), 14);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("CHAP authentication succeeded")), 14);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("local  IP address 10.0.0.2")), 8192);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("remote IP address 10.0.0.1")), -1);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("PAP authentication failed")), -1);
    // Debian's pppd has IPv6: its link-local addresses come before IPCP is up, and the server
    // is reached over IPv4 only.
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("local  LL address fe80::7c83:1ba5:fef4:45bd")),
              -1);
    EXPECT_EQ(PppLink::stateForLine(QStringLiteral("Remote message: Login ok")), -1);
    // A status outside the listed ones, such as 42, maps to the same code as 5 and 12.
    const std::pair<int, int> exits[] = {{0, 629},  {1, 720},  {2, 720},  {4, 720},  {5, 628},
                                         {6, 633},  {7, 692},  {10, 718}, {12, 628}, {15, 629},
                                         {16, 629}, {19, 691}, {42, 628}};
    for (const auto& [status, error] : exits)
        EXPECT_EQ(PppLink::errorForExit(status), error) << status;
}

// exitMeaning must give a distinct text for every status from 0 to 19. exitFix chooses its advice
// from the status and, for some statuses, from the lines pppd printed.
TEST(PppLinkTest, EachExitStatusHasItsMeaningAndTheKnownFixes) {
    QSet<QString> meanings;
    for (int status = 0; status <= 19; ++status)
        meanings.insert(PppLink::exitMeaning(status));
    EXPECT_EQ(meanings.size(), 20) << "every documented status has words of its own";

    const QStringList noSecret = {
        QStringLiteral("The remote system is required to authenticate itself"),
        QStringLiteral("but I couldn't find any suitable secret (password) for it to use to do "
                       "so.")};
    const QStringList noPeer = {
        QStringLiteral("Can't open options file /etc/ppp/peers/nirvo: No such file or directory")};
    struct Case {
        int status;
        QStringList output;
        const char* fixSays; // empty: no fix is known
    };
    // The same status can get different advice. Status 2 with the can't-open line names the peers
    // file path, while status 2 with an unrecognized option gets no fix.
    const Case cases[] = {
        {1, noSecret, "sudo install -m 644 dist/ppp/nirvo /etc/ppp/peers/nirvo"},
        {2, noPeer, "/etc/ppp/peers/nirvo"},
        {11, {}, "/etc/ppp/peers/nirvo"},
        {3, {}, "--reinstall ppp"},
        {4, {}, "modprobe ppp_generic"},
        {6, {}, "/var/lock"},
        {7, {}, "adduser $USER dialout"},
        {16, {}, "No carrier"},
        {19, {}, "password"},
        {2, {QStringLiteral("unrecognized option 'foo'")}, ""},
        {10, {}, ""},
    };
    for (const Case& c : cases) {
        const QString fix = PppLink::exitFix(c.status, c.output);
        // An empty fixSays is detected by its first character being zero, and then the fix must be
        // empty.
        if (*c.fixSays == 0)
            EXPECT_TRUE(fix.isEmpty()) << c.status << fix.toStdString();
        else
            EXPECT_TRUE(fix.contains(QLatin1String(c.fixSays))) << c.status << fix.toStdString();
    }
    // notStartedFix takes no status, since it covers pppd never having run.
    EXPECT_TRUE(PppLink::notStartedFix().contains(QStringLiteral("adduser $USER dip")));
}
