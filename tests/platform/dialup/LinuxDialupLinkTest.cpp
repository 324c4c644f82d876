#include "platform/dialup/LinuxDialupLink.h"
#include "core/TimeSource.h"
#include "platform/credentials/FakeCredentialStore.h"
#include "platform/dialup/ModemPort.h"
#include "platform/serial/PosixSerialWriter.h"
#include "support/ModemSimProcess.h"
#include "support/TempProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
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
    int realMs(qint64 nominalMs) const override {
        if (nominalMs == LinuxDialupLink::DialTimeoutMs)
            return int(nominalMs / 100);
        // Long enough for the modem to see the line drop even on a busy machine.
        if (nominalMs == LinuxDialupLink::DtrDropMs)
            return 300;
        return int(nominalMs / 6);
    }
};

const QString FarEnds = QStringLiteral("5551234 CONNECT 20\n"
                                       "5550001 BUSY\n"
                                       "5550002 NO DIALTONE\n"
                                       "5550003 NO ANSWER\n"
                                       "5550004 NO CARRIER 10\n"
                                       "5557777 SILENT\n"
                                       "* NO CARRIER\n");

class DialupLinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        QDir().mkpath(Config + QStringLiteral("/peers"));
        QDir().mkpath(Config + QStringLiteral("/chatscripts"));
        writeFile(Config + QStringLiteral("/adapter.ini"),
                  "[dialup]\npeers=peers\npppd=" NIRVO_SOURCE_DIR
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
    }
    static void writeFile(const QString& path, const QByteArray& text) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    void writePeer(const QString& name, const QString& number, const QString& device = {}) {
        const QString text =
            QStringLiteral("# written by hand\nuser \"alice@isp\"\n"
                           "connect \"/usr/sbin/chat -v -f %1/chatscripts/provider -T %2\"\n"
                           "%3\n115200\nnoauth\ndefaultroute\nusepeerdns\npersist\n")
                .arg(Config, number, device.isEmpty() ? Sim->linkPath() : device);
        writeFile(Config + QStringLiteral("/peers/") + name, text.toUtf8());
    }
    void startModem(const QStringList& args = {}) {
        Sim = std::make_unique<ModemSimProcess>(Folder.configDir(), 3, FarEnds, args);
        ASSERT_TRUE(Sim->started());
    }
    bool waitFor(const Event& e, int ms = 5000) {
        return QTest::qWaitFor([&] { return Events.contains(e); }, ms);
    }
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
    pid_t standinPid() const {
        for (const QString& l : standinLog().split(QLatin1Char('\n')))
            if (l.startsWith(QStringLiteral("pid: ")))
                return pid_t(l.mid(5).toInt());
        return 0;
    }
    static bool processGone(pid_t pid) { return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH; }
    // The modem's port is free again: another program can take it exclusively.
    bool portFree() const {
        ModemPort other;
        return other.open(Sim->linkPath(), 115200) == 0;
    }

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
    QMetaObject::Connection Recorder =
        QObject::connect(&Link, &DialupLink::progress, [this](int state, int error) {
            Events.append({state, error});
        });
};
} // namespace

TEST_F(DialupLinkTest, DialsThenRunsPppdOnTheAnsweredLineAndHangsUpCleanly) {
    ASSERT_TRUE(Sim->started());
    ASSERT_TRUE(Link.available());
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("555 1234"),
                        QStringLiteral("alice@isp"), QStringLiteral("se\"cret")),
              0);
    EXPECT_TRUE(Events.isEmpty()); // progress comes from the event loop
    ASSERT_TRUE(waitFor({DialupState::Connected, 0}));
    EXPECT_EQ(Events,
              QList<Event>(
                  {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {14, 0}, {18, 0}, {8192, 0}}));
    EXPECT_EQ(Sim->commands(), QStringList({QStringLiteral("ATZ"), QStringLiteral("ATE0V1Q0"),
                                            QStringLiteral("ATDT555 1234")}));

    const QString log = standinLog();
    const QString options = Link.optionsPath();
    EXPECT_TRUE(log.contains(QStringLiteral("args: file ") + options + QLatin1Char('\n')));
    EXPECT_FALSE(log.section(QStringLiteral("--- options"), 0, 0).contains(QStringLiteral("cret")));
    EXPECT_TRUE(log.contains(QStringLiteral("stdin is a terminal")));
    const QString line = QFileInfo(Sim->linkPath()).canonicalFilePath();
    EXPECT_TRUE(log.contains(QStringLiteral("stdin: ") + line + QLatin1Char('\n')))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("options mode: 600")));
    // Read by pppd, the password no longer stays on disk while the link is up.
    EXPECT_FALSE(QFile::exists(options));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(options).path()));
    EXPECT_TRUE(log.contains(QStringLiteral("user \"alice@isp\"\npassword \"se\\\"cret\"\n")));
    EXPECT_FALSE(log.contains(QStringLiteral("noauth"))); // not a user's to give
    EXPECT_FALSE(portFree());

    const pid_t pppd = standinPid();
    ASSERT_GT(pppd, 0);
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
    const Case cases[] = {{"5550001", DialupError::Busy},
                          {"5550002", DialupError::NoDialtone},
                          {"5550003", DialupError::NoAnswer},
                          {"5550004", DialupError::NoCarrier},
                          {"5557777", DialupError::NoAnswer}}; // silent: the dial wait runs out
    for (const Case& c : cases) {
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QString::fromLatin1(c.number), {}, {}), 0);
        ASSERT_TRUE(waitForError()) << c.number;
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
    EXPECT_EQ(Sim->commands().mid(Sim->commands().size() - 2),
              QStringList({QStringLiteral("ATZ"), QStringLiteral("ATX9")}));
    Link.hangUp();
}

TEST_F(DialupLinkTest, ModemsThatStayMuteTalkNoiseOrVanish) {
    struct Case {
        const char* flag;
        int error;
    };
    for (const Case& c : {Case{"--mute", DialupError::ModemTimeout},
                          Case{"--garbage", DialupError::ModemTimeout}}) {
        Sim.reset();
        startModem({QString::fromLatin1(c.flag)});
        Events.clear();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
        ASSERT_TRUE(waitForError(10000)) << c.flag;
        EXPECT_EQ(Events.last(), Event(1, c.error)) << c.flag;
        EXPECT_EQ(Sim->commands(), QStringList({QStringLiteral("ATZ")})) << c.flag;
        Link.hangUp();
    }

    // The modem is unplugged in the middle of a dial.
    Sim.reset();
    startModem();
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5557777"), {}, {}), 0);
    ASSERT_TRUE(waitFor({2, 0}));
    ASSERT_TRUE(Sim->vanish());
    ASSERT_TRUE(waitForError());
    EXPECT_EQ(Events.last(), Event(2, DialupError::PortFailed));
    Link.hangUp();
    EXPECT_EQ(Events.last(), Event(DialupState::Disconnected, 0));

    // ... and before the next dial: the device is gone.
    Events.clear();
    ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
    ASSERT_TRUE(waitForError());
    EXPECT_EQ(Events, QList<Event>({{0, 0}, {0, DialupError::NoSuchDevice}}));
    Link.hangUp();
}

TEST_F(DialupLinkTest, APortHeldByAnotherProgramIsInUse) {
    ASSERT_TRUE(Sim->started());
    {
        QString why;
        const auto holder = PosixSerialWriter::open(Sim->linkPath(), 1000, &why);
        ASSERT_TRUE(holder) << why.toStdString();
        ASSERT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("5551234"), {}, {}), 0);
        ASSERT_TRUE(waitForError());
        EXPECT_EQ(Events, QList<Event>({{0, 0}, {0, DialupError::PortInUse}}));
        Link.hangUp();
    }
    EXPECT_TRUE(Sim->commands().isEmpty());

    // UUCP lock files: a live holder counts, a dead one's lock does not.
    QTemporaryDir locks;
    const QString real = QFileInfo(Sim->linkPath()).canonicalFilePath(); // /dev/pts/N
    const QString name = QStringLiteral("LCK..") + real.mid(5).replace(QLatin1Char('/'), '_');
    writeFile(locks.filePath(name), QByteArray::number(::getppid()).rightJustified(10) + '\n');
    EXPECT_TRUE(ModemPort::lockedByOtherProgram(Sim->linkPath(), locks.path()));
    writeFile(locks.filePath(name), "999999999\n");
    EXPECT_FALSE(ModemPort::lockedByOtherProgram(Sim->linkPath(), locks.path()));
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
        EXPECT_TRUE(processGone(standinPid())) << c.scenario;
        EXPECT_TRUE(Link.optionsPath().isEmpty()) << c.scenario;
        EXPECT_TRUE(portFree()) << c.scenario;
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

TEST_F(DialupLinkTest, RefusesWhatCannotBeDialledBeforeAnyProgress) {
    ASSERT_TRUE(Sim->started());
    // A CR in the number would end the dial command and start one of the caller's choosing.
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("555\rATH"), {}, {}),
              DialupError::BadNumber);
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral(""), {}, {}),
              DialupError::BadNumber);
    EXPECT_EQ(Link.dial(QStringLiteral("../provider"), QStringLiteral("1"), {}, {}),
              DialupError::EntryNotFound);
    EXPECT_EQ(Link.dial(QStringLiteral("nobody"), QStringLiteral("1"), {}, {}),
              DialupError::EntryNotFound);
    EXPECT_EQ(Link.dial(QStringLiteral("provider"), QStringLiteral("1"), QStringLiteral("a"),
                        QStringLiteral("b\nplugin x.so")),
              DialupError::AuthenticationFailed);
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
    EXPECT_EQ(Events.mid(Events.size() - 2),
              QList<Event>({{DialupState::Authenticate, 0}, {DialupState::Disconnected, 0}}));
    EXPECT_EQ(Events.count(Event(DialupState::Disconnected, 0)), 1);
    EXPECT_FALSE(Link.inCall());
    EXPECT_TRUE(processGone(standinPid()));
    EXPECT_TRUE(portFree());
}

// What follows a hang-up at once (the modem resets before the cancelling code) must reach a
// modem that has already gone on-hook, or it takes the commands for data of the ending call.
TEST_F(DialupLinkTest, AfterAHangUpTheModemTakesCommandsAtOnce) {
    ASSERT_TRUE(Sim->started());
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
        const auto writer = PosixSerialWriter::open(Sim->linkPath(), 1000);
        ASSERT_TRUE(writer);
        ASSERT_TRUE(writer->write("ATI3\r\n"));
    }
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return Sim->commands().count(QStringLiteral("ATI3")) == 2; }, 5000))
        << Sim->log().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Sim->commands(), QStringList({"ATZ", "ATE0V1Q0", "ATDT5551234", "ATI3", "ATZ",
                                            "ATE0V1Q0", "ATDT5557777", "ATI3"}));
}

TEST_F(DialupLinkTest, EntryNumberAndDialParameters) {
    QString number;
    EXPECT_EQ(Link.readEntryPhoneNumber(QStringLiteral("provider"), number), 0);
    EXPECT_EQ(number, QStringLiteral("5551234"));
    EXPECT_EQ(Link.readEntryPhoneNumber(QStringLiteral("missing"), number),
              DialupError::EntryNotFound);
    EXPECT_EQ(Link.entryDeviceType(QStringLiteral("provider")), QStringLiteral("modem"));
    writeFile(Config + QStringLiteral("/peers/bare"), "user x\n");
    EXPECT_EQ(Link.entryDeviceType(QStringLiteral("bare")), QString());

    DialParams params;
    EXPECT_EQ(Link.readDialParams(QStringLiteral("provider"), params), 0);
    EXPECT_EQ(params.UserName, QStringLiteral("alice@isp")); // the peer's own until one is stored
    EXPECT_TRUE(params.Password.isEmpty());
    params.UserName = QStringLiteral("bob");
    params.Password = QStringLiteral("pw");
    EXPECT_EQ(Link.storeDialParams(QStringLiteral("provider"), params), 0);
    EXPECT_EQ(Credentials.entries.value(QStringLiteral("provider")).password, QStringLiteral("pw"));
    DialParams back;
    EXPECT_EQ(Link.readDialParams(QStringLiteral("provider"), back), 0);
    EXPECT_EQ(back.UserName, QStringLiteral("bob"));
    EXPECT_EQ(back.Password, QStringLiteral("pw"));

    Credentials.readable = false;
    EXPECT_EQ(Link.readDialParams(QStringLiteral("provider"), back), DialupError::AccessDenied);
    Credentials.writable = false;
    EXPECT_EQ(Link.storeDialParams(QStringLiteral("provider"), params), DialupError::AccessDenied);
    EXPECT_FALSE(Link.errorText(DialupError::Busy).isEmpty());
    EXPECT_NE(Link.errorText(DialupError::Busy), Link.errorText(DialupError::NoCarrier));
}
