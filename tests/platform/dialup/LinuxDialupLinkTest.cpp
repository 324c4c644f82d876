#include "platform/dialup/LinuxDialupLink.h"
#include "core/ActivityLog.h"
#include "core/TimeSource.h"
#include "platform/credentials/FakeCredentialStore.h"
#include "platform/dialup/LineCheck.h"
#include "platform/dialup/ModemPort.h"
#include "platform/serial/PosixSerialWriter.h"
#include "support/ModemSimProcess.h"
#include "support/TempProgramFolder.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {
using Event = std::pair<int, int>; // state, error

// The dial wait runs a hundred times faster than nominal; a modem command keeps half a second,
// so a busy machine cannot make a working modem look dead.
class TestTime : public TimeSource {
public:
    // Maps each nominal wait the link asks for to the real one. The dial time-out is divided by
    // 100. The line-drop hold is fixed at 300 ms. Every other wait is divided by 6, so a nominal
    // 3000 ms wait becomes 500 ms.
    int realMs(qint64 nominalMs) const override {
        if (nominalMs == LinuxDialupLink::DialTimeoutMs)
            return int(nominalMs / 100);
        // Long enough for the modem to see the line drop even on a busy machine.
        if (nominalMs == LinuxDialupLink::DtrDropMs)
            return 300;
        return int(nominalMs / 6);
    }
};

// Each line pairs a dialled number with what the simulated modem is told to do for it. The tests
// dial these numbers to reach each outcome: a connection, each modem refusal, and a line that
// never answers.
const QString FarEnds = QStringLiteral("5551234 CONNECT 20\n"
                                       "5550001 BUSY\n"
                                       "5550002 NO DIALTONE\n"
                                       "5550003 NO ANSWER\n"
                                       "5550004 NO CARRIER 10\n"
                                       "5550005 DELAYED\n"
                                       "5550006 BLACKLISTED\n"
                                       "5557777 SILENT\n"
                                       "* NO CARRIER\n");

class DialupLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(Config + QStringLiteral("/peers"));
        QDir().mkpath(Config + QStringLiteral("/chatscripts"));
        writeFile(Config + QStringLiteral("/adapter.ini"),
                  "[dialup]\npeers=peers\npppd=" + TestPaths::sourceDirBytes() +
                      "/tools/pppd-standin/pppd-standin\n");
        writeFile(Config + QStringLiteral("/chatscripts/provider"),
                  "ABORT BUSY\nABORT \"NO CARRIER\"\n\"\" ATZ\nOK ATDT\\T\nCONNECT \"\"\n");
        writePeer(QStringLiteral("provider"), QStringLiteral("5551234"));
        qputenv("PPPD_STANDIN_LOG", StandinLog.toLocal8Bit());
        qunsetenv("PPPD_STANDIN_SCENARIO");
    }
    void TearDown() override {
        qunsetenv("PPPD_STANDIN_LOG");
        qunsetenv("PPPD_STANDIN_SCENARIO");
        qunsetenv("PPPD_STANDIN_ON_TERM");
        qunsetenv("PPPD_STANDIN_PEERS");
    }
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // The peer is written by hand, as a user would. It names a device, the simulator's link by
    // default. It also carries a noauth line, which a test checks the link does not pass on to
    // pppd.
    void writePeer(const QString& name, const QString& number, const QString& device = {}) {
        const QString text =
            QStringLiteral("# written by hand\nuser \"alice@isp\"\n"
                           "connect \"/usr/sbin/chat -v -f %1/chatscripts/provider -T %2\"\n"
                           "%3\n115200\nnoauth\ndefaultroute\nusepeerdns\npersist\n")
                .arg(Config, number, device.isEmpty() ? Sim->linkPath() : device);
        writeFile(Config + QStringLiteral("/peers/") + name, text.toUtf8());
    }
    void startModem(const QStringList& args = {}) {
        // The simulator is started with the FarEnds table, so a restarted modem answers the same
        // numbers.
        Sim = std::make_unique<ModemSimProcess>(Folder.configDir(), 3, FarEnds, args);
        ASSERT_TRUE(Sim->started());
    }
    // Waits, with the event loop running, until a given (state, error) pair has been recorded
    // anywhere in Events.
    bool waitFor(const Event& e, int ms = 5000) {
        return QTest::qWaitFor([&] { return Events.contains(e); }, ms);
    }
    // Succeeds on the first recorded event with a non-zero error, whatever its state.
    bool waitForError(int ms = 5000) {
        return QTest::qWaitFor(
            [&] {
                for (const Event& e : Events)
                    if (e.second != 0)
                        return true;
                return false;
            },
            ms);
    }
    // Scans from the end, so it gives the latest error and skips any later events whose error is
    // 0.
    int lastError() const {
        for (auto it = Events.rbegin(); it != Events.rend(); ++it)
            if (it->second != 0)
                return it->second;
        return 0;
    }
    QString standinLog() const {
        QFile f(StandinLog);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Returns 0 when the log is missing or has no "pid: " line.
    pid_t standinPid() const {
        for (const QString& l : standinLog().split(QLatin1Char('\n')))
            if (l.startsWith(QStringLiteral("pid: ")))
                return pid_t(l.mid(5).toInt());
        return 0;
    }
    // kill with signal 0 only checks that the process exists. ESRCH means it does not. The pid > 0
    // guard keeps 0 from standinPid, or a negative value, from reaching kill, which would then
    // address process groups.
    static bool processGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }
    // The modem's port is free again: another program can take it exclusively.
    bool portFree() const {
        // A fresh ModemPort opened on the same link returns 0 only if nothing else holds the port.
        ModemPort other;
        return other.open(Sim->linkPath(), 115200) == 0;
    }

    // The members are initialised in declaration order. Config and StandinLog use Folder, the peer
    // written in SetUp uses Sim, and Link uses Credentials and Time. Recorder connects last, so
    // every progress signal from the first dial onwards is recorded.
    TempProgramFolder Folder{false};
    QString Config = Folder.configDir() + QStringLiteral("/nirvo");
    QString StandinLog = Folder.configDir() + QStringLiteral("/pppd-standin.log");
    // Made before the peer files, which name its link.
    std::unique_ptr<ModemSimProcess> Sim =
        std::make_unique<ModemSimProcess>(Folder.configDir(), 3, FarEnds);
    FakeCredentialStore Credentials;
    TestTime Time;
    LinuxDialupLink Link{LinuxDialupDirectory(Config), Credentials, Time};
    QList<Event> Events;
    // The connection is kept as a member, so it is made when the fixture is built and ends with
    // it.
    QMetaObject::Connection Recorder =
        QObject::connect(&Link, &DialupLink::progress, [this](int state, int error) {
            Events.append({state, error});
        });
};
} // namespace

// The full successful path: the dial runs through every state up to connected, pppd is started on
// the open line, and the hang-up releases everything.
TEST_F(DialupLinkTest, DialsThenRunsPppdOnTheAnsweredLineAndHangsUpCleanly) {
    ASSERT_TRUE(Sim->started());
    ASSERT_TRUE(Link.available());
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("555 1234"),
                        QStringLiteral("alice@isp"), QStringLiteral("se\"cret")),
              0);
    // dial returns before any progress arrives, so a caller can connect its handlers after the
    // call.
    EXPECT_TRUE(Events.isEmpty()); // progress comes from the event loop
    ASSERT_TRUE(waitFor({DialupState::Connected, 0}));
    // The exact state sequence of a successful dial. Any extra, missing or reordered state fails
    // the test.
    EXPECT_EQ(Events,
              QList<Event>(
                  {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {14, 0}, {18, 0}, {8192, 0}}));
    // The link sends its own ATE0V1Q0 after the script's ATZ. The spaces of the number given to
    // dial are kept in ATDT.
    EXPECT_EQ(Sim->commands(), QStringList({QStringLiteral("ATZ"), QStringLiteral("ATE0V1Q0"),
                                            QStringLiteral("ATDT555 1234")}));

    const QString log = standinLog();
    const QString options = Link.optionsPath();
    EXPECT_TRUE(
        log.contains(QStringLiteral("args: call nirvo file ") + options + QLatin1Char('\n')));
    // The part of the log before the options section holds pppd's arguments and environment. The
    // password must not appear there.
    EXPECT_FALSE(log.section(QStringLiteral("--- options"), 0, 0).contains(QStringLiteral("cret")));
    EXPECT_TRUE(log.contains(QStringLiteral("stdin is a terminal")));
    const QString line = QFileInfo(Sim->linkPath()).canonicalFilePath();
    EXPECT_TRUE(log.contains(QStringLiteral("stdin: ") + line + QLatin1Char('\n')))
        << log.toStdString();
    // The options file holding the password is created with mode 600, so only its owner can read
    // it.
    EXPECT_TRUE(log.contains(QStringLiteral("options mode: 600")));
    // Read by pppd, the password no longer stays on disk while the link is up.
    EXPECT_FALSE(QFile::exists(options));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(options).path()));
    // The quote inside the password is escaped with a backslash, so it cannot end the option's
    // string early.
    EXPECT_TRUE(log.contains(QStringLiteral("user \"alice@isp\"\npassword \"se\\\"cret\"\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("noauth"))); // not a user's to give
    // While online the link keeps the port, so another open fails.
    EXPECT_FALSE(portFree());

    const pid_t pppd = standinPid();
    ASSERT_GT(pppd, 0);
    // hangUp runs synchronously: when it returns, pppd has ended, the Disconnected event is out
    // and the port is free.
    Link.hangUp();
    EXPECT_FALSE(Link.inCall());
    EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));
    EXPECT_TRUE(processGone(pppd));
    EXPECT_FALSE(QFile::exists(options));
    EXPECT_TRUE(Link.pppdOutput().contains(QStringLiteral("Terminating on signal 15")));
    EXPECT_TRUE(Sim->waitForLog(QStringLiteral("-- line closed, call dropped")));
    EXPECT_TRUE(portFree());
}

TEST_F(DialupLinkTest, HangUpWaitsForPppdWithEventsFlowingAndKillsOneThatWillNotStop) {
    ASSERT_TRUE(Sim->started());
    for (const char* onTerm : {"slow", "ignore"}) {
        qputenv("PPPD_STANDIN_ON_TERM", onTerm);
        QFile::remove(StandinLog);
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
        ASSERT_TRUE(waitFor({DialupState::Connected, 0})) << onTerm;
        const pid_t pppd = standinPid();
        int ticks = 0;
        // A 20 ms timer ticks only if the event loop runs, so more than 5 ticks, over 100 ms, show
        // that hangUp kept processing events while it waited.
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
        ticker.start(20);
        Link.hangUp();
        ticker.stop();
        EXPECT_GT(ticks, 5) << onTerm; // the window stayed alive meanwhile
        EXPECT_TRUE(processGone(pppd)) << onTerm;
        EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));
        EXPECT_TRUE(QTest::qWaitFor([&] { return portFree(); }, 2000)) << onTerm;
        // The slow one ended its link itself; the stubborn one was killed.
        EXPECT_EQ(Link.pppdOutput().contains(QStringLiteral("Terminating on signal 15")),
                  qstrcmp(onTerm, "slow") == 0)
            << onTerm;
    }
}

TEST_F(DialupLinkTest, ModemResultsBecomeDialupErrorsAndNoPppdRuns) {
    ASSERT_TRUE(Sim->started());
    struct Case {
        const char* number;
        int error;
    };
    // Each number from FarEnds, paired with the error its reply must become. The error comes at
    // the dialling state, after the two earlier states.
    const Case cases[] = {{"5550001", DialupError::Busy},     {"5550002", DialupError::NoDialtone},
                          {"5550003", DialupError::NoAnswer}, {"5550004", DialupError::NoCarrier},
                          {"5550005", DialupError::Delayed},  {"5550006", DialupError::Blacklisted},
                          {"5557777", DialupError::NoAnswer}}; // silent: the dial wait runs out
    for (const Case& c : cases) {
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QString::fromLatin1(c.number), {}, {}), 0);
        ASSERT_TRUE(waitForError()) << c.number;
        // The error arrives as a second event at the dialling state, with no state after it: pppd
        // is never reached.
        EXPECT_EQ(Events, QList<Event>({{0, 0}, {1, 0}, {2, 0}, {2, c.error}})) << c.number;
        // The call stays held in its error state, the port already free, until the hang-up.
        EXPECT_TRUE(Link.inCall());
        EXPECT_TRUE(portFree()) << c.number;
        Link.hangUp();
        EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));
        EXPECT_FALSE(Link.inCall());
    }
    EXPECT_TRUE(standinLog().isEmpty());
    // The silent dial was ended: by the key that aborts a dial, or by the line dropping.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Sim->log().contains(QStringLiteral("-- dial aborted")) ||
               Sim->log().contains(QStringLiteral("-- line closed, call dropped"));
    }));

    // A set-up command the modem refuses.
    writeFile(Config + QStringLiteral("/chatscripts/provider"), "'' ATZ\nOK ATX9\nOK ATDT\\T\n");
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
    ASSERT_TRUE(waitForError());
    EXPECT_EQ(Events.last(), Event(1, DialupError::Hardware))
        << Events.last().first << " " << Events.last().second;
    // Only the last three commands are compared, because the simulator's list still holds the
    // earlier dials.
    EXPECT_EQ(
        Sim->commands().mid(Sim->commands().size() - 3),
        QStringList({QStringLiteral("ATZ"), QStringLiteral("ATE0V1Q0"), QStringLiteral("ATX9")}));
    Link.hangUp();
}

TEST_F(DialupLinkTest, ModemsThatStayMuteTalkNoiseOrVanish) {
    struct Case {
        const char* flag;
        int error;
    };
    // Both a silent modem and one that answers with noise end in ModemTimeout.
    for (const Case& c : {Case{"--mute", DialupError::ModemTimeout},
                          Case{"--garbage", DialupError::ModemTimeout}}) {
        // The old simulator is ended first, so the new one can take its place on the link.
        Sim.reset();
        startModem({QString::fromLatin1(c.flag)});
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
        ASSERT_TRUE(waitForError(10000)) << c.flag;
        EXPECT_EQ(Events.last(), Event(1, c.error)) << c.flag;
        // No answer to the reset may be a modem stored quiet; the next command tells.
        EXPECT_EQ(Sim->commands(), QStringList({QStringLiteral("ATZ"), QStringLiteral("ATE0V1Q0")}))
            << c.flag;
        Link.hangUp();
    }

    // The modem is unplugged in the middle of a dial.
    Sim.reset();
    startModem();
    Events.clear();
    // The silent number keeps the dial waiting, which leaves time to unplug the modem in the
    // middle of it.
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5557777"), {}, {}), 0);
    ASSERT_TRUE(waitFor({2, 0}));
    // The link's open port then fails. This is reported as PortFailed at the dialling state, not
    // as a time-out.
    ASSERT_TRUE(Sim->vanish());
    ASSERT_TRUE(waitForError());
    EXPECT_EQ(Events.last(), Event(2, DialupError::PortFailed));
    Link.hangUp();
    EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));

    // ... and before the next dial: the device is gone.
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
    ASSERT_TRUE(waitForError());
    // The device no longer exists, so the dial fails at its first state, before any command is
    // sent.
    EXPECT_EQ(Events, QList<Event>({{0, 0}, {0, DialupError::NoSuchDevice}}));
    Link.hangUp();
}

TEST_F(DialupLinkTest, APortHeldByAnotherProgramIsInUse) {
    ASSERT_TRUE(Sim->started());
    {
        QString why;
        // An exclusive writer on the link stands for another program that holds the modem.
        const auto holder = PosixSerialWriter::open(Sim->linkPath(), 1000, &why);
        ASSERT_TRUE(holder) << why.toStdString();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
        ASSERT_TRUE(waitForError());
        EXPECT_EQ(Events, QList<Event>({{0, 0}, {0, DialupError::PortInUse}}));
        Link.hangUp();
    }
    // No command reached the modem while another program held its port.
    EXPECT_TRUE(Sim->commands().isEmpty());

    // UUCP lock files: a live holder counts, a dead one's lock does not.
    QTemporaryDir locks;
    // canonicalFilePath resolves the link to its /dev/pts/N device. mid(5) drops "/dev/" and
    // slashes become underscores, so "/dev/pts/3" gives the lock name "LCK..pts_3".
    const QString real = QFileInfo(Sim->linkPath()).canonicalFilePath(); // /dev/pts/N
    const QString name = QStringLiteral("LCK..") + real.mid(5).replace(QLatin1Char('/'), '_');
    // The parent's pid, right-justified to ten characters as in the ASCII lock format, is a
    // process that is surely alive.
    writeFile(locks.filePath(name), QByteArray::number(::getppid()).rightJustified(10) + '\n');
    EXPECT_TRUE(ModemPort::lockedByOtherProgram(Sim->linkPath(), locks.path()));
    writeFile(locks.filePath(name), "999999999\n");
    EXPECT_FALSE(ModemPort::lockedByOtherProgram(Sim->linkPath(), locks.path()));
    // A lock holding this process's own pid does not count as another program's.
    writeFile(locks.filePath(name), QByteArray::number(::getpid()) + '\n'); // our own
    EXPECT_FALSE(ModemPort::lockedByOtherProgram(Sim->linkPath(), locks.path()));
}

TEST_F(DialupLinkTest, PppdEndingTheLinkBecomesAnErrorAndLeavesNothingBehind) {
    ASSERT_TRUE(Sim->started());
    struct Case {
        const char* scenario;
        int state; // when the error comes
        int error;
    };
    const Case cases[] = {
        {"authfail", 5, DialupError::AuthenticationFailed},
        {"lcp-timeout", 5, DialupError::Negotiation},
        {"crash", 5, DialupError::LinkClosed},
        {"nokernel", 3, DialupError::LinkNotStarted},
        {"modem-hangup", DialupState::Connected, DialupError::RemoteDisconnected},
        {"peer-end", DialupState::Connected, DialupError::RemoteDisconnected},
    };
    for (const Case& c : cases) {
        qputenv("PPPD_STANDIN_SCENARIO", c.scenario);
        QFile::remove(StandinLog);
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"),
                            QStringLiteral("alice"), QStringLiteral("pw")),
                  0);
        ASSERT_TRUE(waitForError()) << c.scenario;
        EXPECT_EQ(Events.last(), Event(c.state, c.error)) << c.scenario;
        // Checked right after the error: the link has already reaped pppd and removed its options
        // file.
        EXPECT_TRUE(processGone(standinPid())) << c.scenario;
        EXPECT_TRUE(Link.optionsPath().isEmpty()) << c.scenario;
        EXPECT_TRUE(portFree()) << c.scenario;
        // The call stays held in its error state until the caller hangs up.
        EXPECT_TRUE(Link.inCall());
        Link.hangUp();
        EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));
    }
    // The simulator is another process: it may see the last line close a moment after we do.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Sim->log().count(QStringLiteral("-- line closed, call dropped")) == 6; },
        5000))
        << Sim->log().join(QLatin1Char('\n')).toStdString();
}

// Each refusal here is returned by dial itself. No progress follows, no call is held and the modem
// hears nothing.
TEST_F(DialupLinkTest, RefusesWhatCannotBeDialledBeforeAnyProgress) {
    ASSERT_TRUE(Sim->started());
    // A CR in the number would end the dial command and start one of the caller's choosing.
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("555\rATH"), {}, {}),
              DialupError::BadNumber);
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral(""), {}, {}),
              DialupError::BadNumber);
    // An entry name with a path component is refused like an unknown entry, so a name cannot reach
    // outside the peers folder.
    EXPECT_EQ(Link.dial(QStringLiteral("../provider"), QStringLiteral("1"), {}, {}),
              DialupError::EntryNotFound);
    EXPECT_EQ(Link.dial(QStringLiteral("nobody"), QStringLiteral("1"), {}, {}),
              DialupError::EntryNotFound);
    // A newline in the password would add a line of its own to the options file given to pppd, so
    // the credentials are refused.
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("1"), QStringLiteral("a"),
                        QStringLiteral("b\nplugin x.so")),
              DialupError::AuthenticationFailed);
    // The wait gives any queued progress signal the chance to arrive, so the empty list shows none
    // was sent.
    QTest::qWait(50);
    EXPECT_TRUE(Events.isEmpty());
    EXPECT_FALSE(Link.inCall());
    EXPECT_TRUE(Sim->commands().isEmpty());

    // No pppd: dial-up is not available at all.
    writeFile(Config + QStringLiteral("/adapter.ini"),
              "[dialup]\npeers=peers\npppd=/nonexistent/pppd\n");
    EXPECT_FALSE(Link.available());
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("1"), {}, {}),
              DialupError::NotAvailable);
    QString number;
    EXPECT_EQ(Link.readEntryPhoneNumber(QStringLiteral("provider"), number),
              DialupError::NotAvailable);
}

TEST_F(DialupLinkTest, HangUpInTheMiddleOfADialAndDialAgain) {
    ASSERT_TRUE(Sim->started());
    // The silent number keeps the call in its dialling state until the hang-up below.
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5557777"), {}, {}), 0);
    ASSERT_TRUE(waitFor({2, 0}));
    Link.hangUp();
    EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));
    EXPECT_TRUE(Sim->waitForLog(QStringLiteral("-- dial aborted")) ||
                Sim->waitForLog(QStringLiteral("-- line closed, call dropped")));
    EXPECT_TRUE(portFree());

    // A second dial hangs up the call still held first.
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5557777"), {}, {}), 0);
    ASSERT_TRUE(waitFor({2, 0}));
    // The second dial ends the held call before it starts, so Disconnected is already the last
    // event when it returns.
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
    EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));
    ASSERT_TRUE(waitFor({DialupState::Connected, 0}));
    Link.hangUp();

    // Hanging up from inside a progress handler, as a cancel during a dial does.
    QObject::connect(&Link, &DialupLink::progress, &Link, [this](int state, int) {
        if (state == DialupState::Authenticate)
            Link.hangUp();
    });
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
    ASSERT_TRUE(waitFor({DialupState::Disconnected, 0}));
    QTest::qWait(200); // nothing of the old call may follow
    // After the re-entrant hang-up, Authenticate and Disconnected are the last two events. One
    // Disconnected in total shows that the call was not ended twice.
    EXPECT_EQ(Events.mid(Events.size() - 2),
              QList<Event>({{DialupState::Authenticate, 0}, {DialupState::Disconnected, 0}}));
    EXPECT_EQ(Events.count(Event(DialupState::Disconnected, 0)), 1);
    EXPECT_FALSE(Link.inCall());
    // pppd had already started by the authentication state, and the hang-up ended it.
    EXPECT_TRUE(processGone(standinPid()));
    EXPECT_TRUE(portFree());
}

// What follows a hang-up at once (the modem resets before the cancelling code) must reach a
// modem that has already gone on-hook, or it takes the commands for data of the ending call.
TEST_F(DialupLinkTest, AfterAHangUpTheModemTakesCommandsAtOnce) {
    ASSERT_TRUE(Sim->started());
    // The first number hangs up an online call, the second a dial still in progress. The simulator
    // logs each close differently.
    for (const char* number : {"5551234", "5557777"}) { // online, and still dialling
        SCOPED_TRACE(number);
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QLatin1String(number), {}, {}), 0);
        ASSERT_TRUE(waitFor(qstrcmp(number, "5551234") == 0
                                ? Event(DialupState::Connected, 0)
                                : Event(DialupState::ConnectDevice, 0)));
        Link.hangUp();
        // Looked at without waiting: the hang-up itself waited until the modem saw the drop.
        EXPECT_EQ(Sim->log().value(Sim->log().size() - 1),
                  qstrcmp(number, "5551234") == 0 ? QStringLiteral("-- line closed, call dropped")
                                                  : QStringLiteral("-- line closed"));
        // Written straight to the port, bypassing the link, to see whether the modem treats it as
        // a command.
        const auto writer = PosixSerialWriter::open(Sim->linkPath(), 1000);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write("ATI3\r\n"));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Sim->commands().count(QStringLiteral("ATI3")) == 2; }, 5000))
        << Sim->log().join(QLatin1Char('\n')).toStdString();
    // Each ATI3 appears as a command right after its call's dial. Neither was swallowed as data of
    // a call still up.
    EXPECT_EQ(Sim->commands(), QStringList({"ATZ", "ATE0V1Q0", "ATDT5551234", "ATI3", "ATZ",
                                            "ATE0V1Q0", "ATDT5557777", "ATI3"}));
}

TEST_F(DialupLinkTest, EntryNumberAndDialParameters) {
    QString number;
    // The number is taken from the -T argument of the peer's connect line.
    EXPECT_EQ(Link.readEntryPhoneNumber(QStringLiteral("provider"), number), 0);
    EXPECT_EQ(number, QStringLiteral("5551234"));
    EXPECT_EQ(Link.readEntryPhoneNumber(QStringLiteral("missing"), number),
              DialupError::EntryNotFound);
    EXPECT_EQ(Link.entryDeviceType(QStringLiteral("provider")), QStringLiteral("modem"));
    writeFile(Config + QStringLiteral("/peers/bare"), "user x\n");
    // A peer with no device line has no device type, and an empty string is returned.
    EXPECT_EQ(Link.entryDeviceType(QStringLiteral("bare")), QString());

    DialParams params;
    EXPECT_EQ(Link.readDialParams(QStringLiteral("provider"), params), 0);
    // Before anything is stored, the user name comes from the peer file's user line.
    EXPECT_EQ(params.UserName, QStringLiteral("alice@isp")); // the peer's own until one is stored
    EXPECT_TRUE(params.Password.isEmpty());
    params.UserName = QStringLiteral("bob");
    params.Password = QStringLiteral("pw");
    // The password is stored in the credential store under the entry's name, as the check on the
    // fake store's entries shows.
    EXPECT_EQ(Link.storeDialParams(QStringLiteral("provider"), params), 0);
    EXPECT_EQ(Credentials.entries.value(QStringLiteral("provider")).password, QStringLiteral("pw"));
    DialParams back;
    EXPECT_EQ(Link.readDialParams(QStringLiteral("provider"), back), 0);
    EXPECT_EQ(back.UserName, QStringLiteral("bob"));
    EXPECT_EQ(back.Password, QStringLiteral("pw"));

    // The fake store's readable and writable flags make it fail. Both failures become
    // AccessDenied.
    Credentials.readable = false;
    EXPECT_EQ(Link.readDialParams(QStringLiteral("provider"), back), DialupError::AccessDenied);
    Credentials.writable = false;
    EXPECT_EQ(Link.storeDialParams(QStringLiteral("provider"), params), DialupError::AccessDenied);
    // Every modem refusal has words of its own.
    QSet<QString> texts;
    // The seven modem refusals must give seven distinct texts. A shared text would shrink the set.
    const int refusals[] = {DialupError::Busy,       DialupError::NoCarrier, DialupError::NoAnswer,
                            DialupError::NoDialtone, DialupError::Hardware,  DialupError::Delayed,
                            DialupError::Blacklisted};
    for (const int code : refusals)
        texts.insert(Link.errorText(code));
    EXPECT_EQ(texts.size(), int(std::size(refusals)));
    // The entry's device is the device line written into the peer file by writePeer.
    EXPECT_EQ(Link.entryDevice(QStringLiteral("provider")), Sim->linkPath());
}

// Modems as their owners left them: a stored profile with numeric results (V0) or none at all
// (Q1); an exchange that hears only pulses; a forwarding dial's own set-up after the reset.
TEST_F(DialupLinkTest, ModemsStoredOtherwiseStillDialAndTheSetUpFollowsTheReset) {
    // Each case starts a modem with a given stored profile and a chat script, plus the set-up
    // commands dial adds. It then checks the exact commands sent.
    struct Case {
        const char* name;
        QStringList simArgs;
        const char* chat;
        QStringList dialSetup;
        QStringList expected;
    };
    const QString number = QStringLiteral("5551234");
    // In every case the link sends ATE0V1Q0 right after the reset, so result codes are worded
    // whatever profile the modem stored. In the last case the script has ATM1, AT&F, ATDT. The
    // commands sent are AT&F, ATE0V1Q0, ATM1, ATX1, ATS11=40 and ATDT5551234: the reset moves
    // first and the dial set-up goes just before the dial.
    const Case cases[] = {
        {"numeric results",
         {QStringLiteral("--profile"), QStringLiteral("V0")},
         "'' ATZ\nOK ATDT\\T\nCONNECT ''\n",
         {},
         {"ATZ", "ATE0V1Q0", "ATDT5551234"}},
        {"quiet",
         {QStringLiteral("--profile"), QStringLiteral("Q1")},
         "'' ATZ\nOK ATDT\\T\nCONNECT ''\n",
         {},
         {"ATZ", "ATE0V1Q0", "ATDT5551234"}},
        {"echo and numeric",
         {QStringLiteral("--profile"), QStringLiteral("E1V0")},
         "'' ATZ\nOK ATM0\nOK ATDT\\T\nCONNECT ''\n",
         {},
         {"ATZ", "ATE0V1Q0", "ATM0", "ATDT5551234"}},
        {"pulse dialling on a pulse-only line",
         {QStringLiteral("--pulse-only")},
         "'' ATZ\nOK ATDP\\T\nCONNECT ''\n",
         {},
         {"ATZ", "ATE0V1Q0", "ATDP5551234"}},
        {"a forwarding dial's set-up comes after the reset, wherever the script has it",
         {},
         "'' ATM1\nOK AT&F\nOK ATDT\\T\nCONNECT ''\n",
         {QStringLiteral("ATX1"), QStringLiteral("ATS11=40")},
         {"AT&F", "ATE0V1Q0", "ATM1", "ATX1", "ATS11=40", "ATDT5551234"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sim.reset();
        startModem(c.simArgs);
        writeFile(Config + QStringLiteral("/chatscripts/provider"), c.chat);
        // Kept by the link across dials, and cleared after the loop so later tests start without
        // it.
        Link.setDialSetup(c.dialSetup);
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), number, {}, {}), 0);
        ASSERT_TRUE(waitFor({DialupState::Connected, 0}, 10000))
            << (Events.isEmpty() ? 0 : Events.last().second);
        EXPECT_EQ(Sim->commands(), c.expected);
        Link.hangUp();
    }
    Link.setDialSetup({});
}

// Debian's pppd wants the far end to authenticate itself unless a privileged source says
// otherwise: the program's own peer must be named, and a failure must say what to do.
TEST_F(DialupLinkTest, PppdRunsThroughThePrivilegedPeerAndSaysWhyItFailed) {
    ASSERT_TRUE(Sim->started());
    QTemporaryDir logDir;
    ActivityLog log;
    ASSERT_TRUE(log.open(logDir.filePath(QStringLiteral("log.txt"))));
    // Installing the activity log makes the link write pppd's output and its own findings there.
    // It is read back at the end.
    InstallActivityLog(&log);
    const QString systemPeers = Folder.configDir() + QStringLiteral("/etc-ppp-peers");
    QDir().mkpath(systemPeers);
    qputenv("PPPD_STANDIN_PEERS", systemPeers.toLocal8Bit());
    struct Case {
        const char* name;
        QByteArray peer; // the privileged peer's text; empty: not installed
        const char* scenario;
        int error;
        const char* textSays;
    };
    // The same entry in four cases: no privileged peer, a peer without noauth, a password the far
    // end refuses, and a modem that hangs up. Each gives an error whose text must name its cause
    // or the fix.
    const Case cases[] = {
        {"peer not installed", "", "up", DialupError::LinkNotStarted,
         "sudo install -m 644 dist/ppp/nirvo /etc/ppp/peers/nirvo"},
        {"peer without noauth", "# nothing\n", "up", DialupError::LinkNotStarted, "exit status 1:"},
        {"password refused", "noauth\n", "authfail", DialupError::AuthenticationFailed,
         "exit status 19: the user name or password was refused"},
        {"modem hangs up", "noauth\n", "modem-hangup", DialupError::RemoteDisconnected,
         "No carrier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(systemPeers + QStringLiteral("/nirvo"));
        if (!c.peer.isEmpty())
            writeFile(systemPeers + QStringLiteral("/nirvo"), c.peer);
        qputenv("PPPD_STANDIN_SCENARIO", c.scenario);
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"),
                            QStringLiteral("alice"), QStringLiteral("pw")),
                  0);
        ASSERT_TRUE(waitForError());
        EXPECT_EQ(lastError(), c.error);
        // The text for an error is built from the latest pppd failure, so it can quote pppd's exit
        // status and advice.
        const QString text = Link.errorText(lastError());
        EXPECT_TRUE(text.contains(QLatin1String(c.textSays))) << text.toStdString();
        Link.hangUp();
        // A later failure of another kind is not explained by this one.
        EXPECT_FALSE(Link.errorText(DialupError::Busy).contains(QStringLiteral("pppd")));
    }
    // With the peer in place the link comes up; pppd's every line is in the activity log.
    writeFile(systemPeers + QStringLiteral("/nirvo"), "noauth\n");
    qputenv("PPPD_STANDIN_SCENARIO", "up");
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
    EXPECT_TRUE(waitFor({DialupState::Connected, 0}));
    Link.hangUp();
    // The log is uninstalled before it is read, so nothing writes to it meanwhile.
    InstallActivityLog(nullptr);
    qunsetenv("PPPD_STANDIN_PEERS");
    QFile f(log.path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString logged = QString::fromLocal8Bit(f.readAll());
    // Lines from each case above and from the final connected run must all be in the log.
    for (const char* line :
         {"pppd: Can't open options file /etc/ppp/peers/nirvo",
          "pppd: The remote system is required", "pppd: PAP authentication failed",
          "pppd: Modem hangup", "pppd: local  IP address", "pppd: Terminating on signal 15",
          "pppd ended with exit status 19"})
        EXPECT_TRUE(logged.contains(QLatin1String(line))) << line << "\n" << logged.toStdString();
}

// pppd runs setuid and hears nothing of its parent's death: a program killed while online must
// still not leave the call up.
TEST_F(DialupLinkTest, AProgramKilledWhileOnlineLeavesNoPppdAndNoCall) {
    ASSERT_TRUE(Sim->started());
    QProcess program;
    // The helper prints each progress event as "progress <state> <error>" and stays in its event
    // loop until it is killed.
    program.setProgram(QStringLiteral(NIRVO_DIALUP_CRASH_HELPER));
    program.setArguments({Config, QStringLiteral("provider"), QStringLiteral("5551234")});
    program.start();
    ASSERT_TRUE(program.waitForStarted(5000));
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            said += program.readAllStandardOutput();
            // 8192 is the last state the helper prints on a successful dial.
            return said.contains("progress 8192 0");
        },
        10000))
        << said.toStdString();
    const pid_t pppd = standinPid();
    ASSERT_GT(pppd, 0);
    // Killed while pppd still talks, it would end by the broken pipe of its output alone.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return standinLog().contains(QStringLiteral("link up, quiet\n")); }, 5000));
    ASSERT_FALSE(processGone(pppd));

    ::kill(pid_t(program.processId()), SIGKILL);
    ASSERT_TRUE(program.waitForFinished(5000));

    // Gone, or ended and waiting only for whoever adopted it to collect it.
    const auto ended = [pppd] {
        // After its parent dies, pppd may linger as a zombie until the process that adopted it
        // collects it. That also counts as ended.
        if (processGone(pppd))
            return true;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pppd));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray line = stat.readAll();
        // The state letter follows the last ')' and a space. Searching for the last ')' skips a
        // command name that itself holds brackets. "Z" means a zombie.
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    EXPECT_TRUE(QTest::qWaitFor(ended, 10000));
    // The call itself must drop: the modem sees the line close.
    EXPECT_TRUE(Sim->waitForLog(QStringLiteral("-- line closed, call dropped")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return portFree(); }, 5000));
}

// The line check against the simulator: everything in place, then each fault on its own line
// with its fix.
TEST_F(DialupLinkTest, LineCheckSaysWhatIsMissingAndHowToFixIt) {
    ASSERT_TRUE(Sim->started());
    const QString ownPeer = Folder.configDir() + QStringLiteral("/etc-ppp-peers-nirvo");
    writeFile(ownPeer, "noauth\n");
    // The peer written by the test is root's only when the test runs as root.
    const bool root = ::getuid() == 0;
    // Every part of the system the check reads comes from this struct, so the test controls
    // groups, keyring, privileged peer and answer time-out.
    LineCheck::System sys;
    sys.privilegedPeer = ownPeer;
    sys.needSetuid = false; // the stand-in
    sys.groups = [] {
        return QStringList{QStringLiteral("users"), QStringLiteral("dip"),
                           QStringLiteral("dialout")};
    };
    sys.keyringMissing = [] { return false; };
    sys.answerTimeoutMs = 2000;
    {
        LineCheck check(LinuxDialupDirectory(Config), sys);
        EXPECT_EQ(check.defaultEntry(), QStringLiteral("provider"));
        // An empty entry name makes the check use the default entry, which is provider.
        const auto items = check.run({});
        const QString report = LineCheck::report(QStringLiteral("provider"), items);
        EXPECT_EQ(LineCheck::allPassed(items), root) << report.toStdString();
        for (const char* line :
             {"OK    pppd is installed", "OK    you are in the group dip",
              "OK    you are in the group dialout", "OK    phone number: 5551234",
              "OK    user: alice@isp", "OK    the modem answers AT", "OK    a keyring is there"})
            EXPECT_TRUE(report.contains(QLatin1String(line))) << line << "\n"
                                                              << report.toStdString();
        EXPECT_TRUE(report.contains(QStringLiteral("OK    modem device: ") + Sim->linkPath()));
        // Whether the privileged peer passes follows whether the test runs as root.
        EXPECT_EQ(report.contains(QStringLiteral("OK    Nirvo's pppd peer")), root);
    }

    // Everything wrong at once.
    QFile::remove(ownPeer);
    // Dropping dip and dialout, the keyring and the privileged peer, together with a peer file
    // that has no user line and a device that does not exist, turns every check below into a
    // failure.
    sys.groups = [] { return QStringList{QStringLiteral("users")}; };
    sys.keyringMissing = [] { return true; };
    writeFile(Config + QStringLiteral("/peers/provider"),
              "connect \"chat -f " + Config.toLocal8Bit() +
                  "/chatscripts/provider -T 5551234\"\n/dev/nirvo-no-such-modem\n");
    {
        LineCheck check(LinuxDialupDirectory(Config), sys);
        const auto items = check.run(QStringLiteral("provider"));
        EXPECT_FALSE(LineCheck::allPassed(items));
        const QString report = LineCheck::report(QStringLiteral("provider"), items);
        // Each failure comes with a fix line where one applies. The report ends by saying that
        // dialling will fail.
        for (const char* line :
             {"FAIL  you are not in the group dip", "fix: sudo adduser $USER dip",
              "FAIL  you are not in the group dialout", "fix: sudo adduser $USER dialout",
              "FAIL  the peer file names no user",
              "FAIL  the modem's port "
              "/dev/nirvo-no-such-modem is not there",
              "FAIL  Nirvo's pppd peer", "sudo install -m 644 dist/ppp/nirvo", "FAIL  no keyring",
              "Dialling will fail"})
            EXPECT_TRUE(report.contains(QLatin1String(line))) << line << "\n"
                                                              << report.toStdString();
    }

    // A modem that does not answer; an entry that does not exist.
    writePeer(QStringLiteral("provider"), QStringLiteral("5551234"));
    Sim.reset();
    // A mute modem is opened but never answers AT within the answer time-out.
    startModem({QStringLiteral("--mute")});
    writePeer(QStringLiteral("provider"), QStringLiteral("5551234"));
    {
        LineCheck check(LinuxDialupDirectory(Config), sys);
        const QString report =
            LineCheck::report(QStringLiteral("provider"), check.run(QStringLiteral("provider")));
        EXPECT_TRUE(report.contains(QStringLiteral("FAIL  the modem does not answer AT")))
            << report.toStdString();
        const QString none =
            LineCheck::report(QStringLiteral("nobody"), check.run(QStringLiteral("nobody")));
        // An unknown entry is reported as a failed line of its own.
        EXPECT_TRUE(none.contains(QStringLiteral("FAIL  there is no dial-up entry nobody")))
            << none.toStdString();
    }
    // Online on the program's own call, its port is not another program's: the modem is not
    // asked, and the rest is checked.
    sys.ownCall = true;
    writeFile(Config + QStringLiteral("/peers/provider"),
              "connect \"chat -f " + Config.toLocal8Bit() +
                  "/chatscripts/provider -T 5551234\"\n/dev/nirvo-modem-in-use\n");
    {
        LineCheck check(LinuxDialupDirectory(Config), sys);
        const QString report =
            LineCheck::report(QStringLiteral("provider"), check.run(QStringLiteral("provider")));
        EXPECT_TRUE(report.contains(QStringLiteral("OK    the modem's port /dev/nirvo-modem-in-use "
                                                   "is in use by Nirvo's own connection")))
            << report.toStdString();
        EXPECT_FALSE(report.contains(QStringLiteral("FAIL  the modem"))) << report.toStdString();
        // The modem is skipped but the other checks still run, so the group failures still appear.
        EXPECT_TRUE(report.contains(QStringLiteral("FAIL  you are not in the group dip")));
    }
    // The program's own peer is never an entry.
    writeFile(Config + QStringLiteral("/peers/nirvo"), "noauth\n");
    // A peer named like the program's own privileged peer is left out of the entry names, even
    // when a file of that name is in the peers folder.
    EXPECT_FALSE(LinuxDialupDirectory(Config).entryNames().contains(QStringLiteral("nirvo")));
}
