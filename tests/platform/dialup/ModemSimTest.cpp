#include "ModemScript.h"
#include "support/ModemSimProcess.h"
#include "support/TempProgramFolder.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {
// The program's side of the simulated modem's line, opened like a serial port.
class Terminal {
public:
    explicit Terminal(const QString& path) {
        Fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio{};
        if (Fd >= 0 && ::tcgetattr(Fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(Fd, TCSANOW, &tio);
        }
    }
    ~Terminal() { close(); }
    void close() {
        if (Fd >= 0)
            ::close(Fd);
        Fd = -1;
    }
    bool isOpen() const { return Fd >= 0; }
    void send(const QByteArray& bytes) { (void)!::write(Fd, bytes.constData(), bytes.size()); }
    // Reads until `until` shows up in what arrived, or the time runs out.
    QByteArray readUntil(const QByteArray& until, int ms = 3000) {
        QByteArray got;
        QElapsedTimer t;
        t.start();
        while (!got.contains(until) && t.elapsed() < ms) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buf[512];
                const ssize_t n = ::read(Fd, buf, sizeof buf);
                if (n > 0)
                    got.append(buf, n);
            }
        }
        return got;
    }
    // True once the modem hangs the line up under us (as a serial port's holder sees DCD drop).
    bool hungUp(int ms = 5000) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (p.revents & POLLHUP)
                return true;
            char buf[512];
            if (::read(Fd, buf, sizeof buf) < 0 && errno == EIO)
                return true;
        }
        return false;
    }
    QByteArray command(const QByteArray& line, const QByteArray& until = "\r\n", int ms = 3000) {
        send(line + '\r');
        return readUntil(until, ms);
    }

private:
    int Fd = -1;
};

const QString Script = QStringLiteral("# far ends\n"
                                      "5551234     CONNECT 30\n"
                                      "5550000     BUSY\n"
                                      "5559999     NO DIALTONE\n"
                                      "5558888     NO ANSWER 10\n"
                                      "5557777     SILENT\n"
                                      "5550005     DELAYED\n"
                                      "5550006     BLACKLISTED\n"
                                      "*           NO CARRIER 10\n");
} // namespace

TEST(ModemScriptTest, ReadsOutcomesAndRefusesWhatItCannotRead) {
    const auto script = ModemScript::parse(Script);
    ASSERT_TRUE(script.has_value());
    EXPECT_EQ(script->outcomeFor(QStringLiteral("555 1234")).kind, ModemOutcome::Connect);
    EXPECT_EQ(script->outcomeFor(QStringLiteral("555 1234")).delayMs, 30);
    EXPECT_EQ(script->outcomeFor(QStringLiteral("5558888")).kind, ModemOutcome::NoAnswer);
    EXPECT_EQ(script->outcomeFor(QStringLiteral("72#,123")).kind, ModemOutcome::NoCarrier);
    for (const char* bad :
         {"5551234\n", "5551234 RINGING\n", "5551234 BUSY soon\n", "5551234 CONNECT -5\n"}) {
        QString error;
        EXPECT_FALSE(ModemScript::parse(QString::fromLatin1(bad), &error).has_value()) << bad;
        EXPECT_TRUE(error.startsWith(QStringLiteral("line 1"))) << bad;
    }
}

class ModemSimTest : public ::testing::Test {
protected:
    TempProgramFolder Folder{false};
};

TEST_F(ModemSimTest, ReportsEachScriptedOutcomeAsTheDialModeAllows) {
    ModemSimProcess sim(Folder.configDir(), 3, Script, {QStringLiteral("--pause-ms"), "5"});
    ASSERT_TRUE(sim.started());
    Terminal line(sim.linkPath());
    ASSERT_TRUE(line.isOpen());
    EXPECT_TRUE(line.command("ATZ").contains("OK"));
    EXPECT_TRUE(line.command("ATE0").contains("OK"));
    struct Case {
        const char* setup;
        const char* dial;
        const char* result;
    };
    // X1 dials blind without busy detection (a busy line and a dead line end as NO CARRIER);
    // X4 hears both.
    const Case cases[] = {
        {"ATX4", "ATDT5550000", "BUSY"},           {"ATX4", "ATDT5559999", "NO DIALTONE"},
        {"ATX1", "ATDT5550000", "NO CARRIER"},     {"ATX1", "ATDT5559999", "NO CARRIER"},
        {"ATX4", "ATDT5558888", "NO ANSWER"},      {"ATX4", "ATDT 72#,,123", "NO CARRIER"},
        {"ATX4", "ATDP*31#5550000", "NO CARRIER"}, {"ATX1", "ATDT5550005", "DELAYED"},
        {"ATX4", "ATDT5550006", "BLACKLISTED"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(line.command(c.setup).contains("OK"));
        const QByteArray got = line.command(c.dial, "\r\n", 3000);
        EXPECT_EQ(got.trimmed(), QByteArray(c.result)) << c.setup << " " << c.dial;
    }
    // Dialling a code and staying in command mode.
    EXPECT_EQ(line.command("ATDT73#,;").trimmed(), QByteArray("OK"));
    // A dial nobody ever answers reports nothing, until any key aborts it.
    EXPECT_TRUE(line.command("ATDT5557777", "\r\n", 300).isEmpty());
    EXPECT_EQ(line.command("").trimmed(), QByteArray("NO CARRIER"));
    EXPECT_EQ(line.command("ATS11=40").trimmed(), QByteArray("OK"));
    EXPECT_TRUE(line.command("ATS11?", "OK").contains("040"));
    EXPECT_EQ(line.command("HELLO").trimmed(), QByteArray("ERROR"));

    const QStringList commands = sim.commands();
    EXPECT_TRUE(commands.contains(QStringLiteral("ATDT 72#,,123")));
    EXPECT_TRUE(commands.contains(QStringLiteral("ATDP*31#5550000")));
    EXPECT_TRUE(commands.contains(QStringLiteral("ATS11=40")));
    EXPECT_EQ(commands.first(), QStringLiteral("ATZ"));
}

TEST_F(ModemSimTest, EscapeHangUpAndLineCloseEndTheCall) {
    ModemSimProcess sim(Folder.configDir(), 2, Script,
                        {QStringLiteral("--guard-ms"), QStringLiteral("50")});
    ASSERT_TRUE(sim.started());
    {
        Terminal line(sim.linkPath());
        EXPECT_TRUE(line.command("ATE0V1").contains("OK"));
        EXPECT_TRUE(line.command("ATDT5551234", "CONNECT").contains("CONNECT 33600"));
        // In data mode a command is data: no answer.
        EXPECT_TRUE(line.command("ATH", "\r\n", 200).isEmpty());
        QTest::qWait(80);
        line.send("+++");
        EXPECT_EQ(line.readUntil("\r\n", 2000).trimmed(), QByteArray("OK"));
        EXPECT_EQ(line.command("ATH").trimmed(), QByteArray("OK"));
        EXPECT_TRUE(line.command("ATDT5551234", "CONNECT").contains("CONNECT"));
        sim.hangUpFarEnd();
        EXPECT_EQ(line.readUntil("CARRIER").trimmed(), QByteArray("NO CARRIER"));
        EXPECT_TRUE(line.command("ATDT5551234", "CONNECT").contains("CONNECT"));
    } // the line closes in the middle of the call
    EXPECT_TRUE(sim.waitForLog(QStringLiteral("-- line closed, call dropped")));
    const QStringList log = sim.log();
    EXPECT_TRUE(log.contains(QStringLiteral("+++")));
    EXPECT_TRUE(log.contains(QStringLiteral("-- far end hung up")));
    // The data sent while online is not taken for a command.
    EXPECT_EQ(sim.commands().count(QStringLiteral("ATH")), 1);

    // The line can be opened again, and the modem answers commands, not the old call.
    Terminal again(sim.linkPath());
    EXPECT_TRUE(again.command("AT").contains("OK"));
    EXPECT_TRUE(sim.vanish());
    EXPECT_FALSE(QFile::exists(sim.linkPath()));
}

TEST_F(ModemSimTest, MuteAndGarbageModems) {
    ModemSimProcess mute(Folder.configDir(), 4, Script, {QStringLiteral("--mute")});
    ModemSimProcess noisy(Folder.configDir(), 5, Script, {QStringLiteral("--garbage")});
    ASSERT_TRUE(mute.started());
    ASSERT_TRUE(noisy.started());
    Terminal quiet(mute.linkPath());
    EXPECT_TRUE(quiet.command("ATZ", "\r\n", 300).isEmpty());
    EXPECT_TRUE(mute.waitForLog(QStringLiteral("ATZ")));
    Terminal garbage(noisy.linkPath());
    const QByteArray got = garbage.command("ATZ", "%%%\r\n");
    EXPECT_FALSE(got.contains("OK"));
    EXPECT_GT(got.size(), 100);
}

// A far end that answers with a program of its own (a provider's pppd, in the system test): the
// call's bytes are relayed both ways; its end drops the caller's carrier, and the caller's
// hang-up is its lost carrier.
TEST_F(ModemSimTest, AnAnsweringProgramTakesTheCallAndEitherSideCanEndIt) {
    const QString farLog = Folder.configDir() + QStringLiteral("/far.log");
    const QString answer =
        QStringLiteral("read -r word; echo \"far got $word\" >&0; [ \"$word\" = bye ] && exit 0; "
                       "while read -r more; do :; done; echo 'far saw the line go'");
    ModemSimProcess sim(
        Folder.configDir(), 6, Script,
        {QStringLiteral("--answer"), answer, QStringLiteral("--answer-log"), farLog});
    ASSERT_TRUE(sim.started());
    {
        Terminal line(sim.linkPath());
        EXPECT_TRUE(line.command("ATS10=2").contains("OK")); // notices a lost carrier in 0.2 s
        EXPECT_TRUE(line.command("ATDT5551234", "CONNECT").contains("CONNECT"));
        line.send("bye\n");
        EXPECT_TRUE(line.readUntil("far got bye").contains("far got bye"));
        EXPECT_TRUE(line.hungUp());
    }
    EXPECT_TRUE(sim.waitForLog(QStringLiteral("-- carrier dropped")));
    EXPECT_TRUE(sim.log().contains(QStringLiteral("-- far end program ended")));

    // A new line behind the same link takes the next call; its close hangs the far end's up.
    Terminal again(sim.linkPath());
    EXPECT_TRUE(again.command("ATDT5551234", "CONNECT").contains("CONNECT"));
    again.send("hello\n");
    EXPECT_TRUE(again.readUntil("far got hello").contains("far got hello"));
    again.close();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            QFile f(farLog);
            return f.open(QIODevice::ReadOnly) && f.readAll().contains("far saw the line go");
        },
        5000));
    EXPECT_TRUE(sim.waitForLog(QStringLiteral("-- far end line hung up")));
}

// Modems as their owners stored them, and exchanges that hear only pulses.
TEST_F(ModemSimTest, StoredProfilesAndPulseOnlyLines) {
    struct Case {
        QStringList args;
        QByteArray command;
        QByteArray answer; // what arrives, trimmed; empty: nothing within the time
    };
    const Case cases[] = {
        {{QStringLiteral("--profile"), QStringLiteral("V0")}, "AT", "0"},
        {{QStringLiteral("--profile"), QStringLiteral("V0")}, "ATV1", "OK"},
        {{QStringLiteral("--profile"), QStringLiteral("Q1")}, "AT", ""},
        {{QStringLiteral("--profile"), QStringLiteral("Q1")}, "ATQ0", "OK"},
        {{QStringLiteral("--pulse-only")}, "ATDT5551234", "NO CARRIER"},
        {{QStringLiteral("--pulse-only")}, "ATDP5551234", "CONNECT 33600"},
        {{QStringLiteral("--pulse-only")}, "ATPD5551234", "CONNECT 33600"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.constData());
        ModemSimProcess sim(Folder.configDir(), 3, Script, c.args);
        ASSERT_TRUE(sim.started());
        Terminal line(sim.linkPath());
        ASSERT_TRUE(line.isOpen());
        // The profile comes back with every reset; the echo goes before the command tried.
        line.command("ATZ", "\x01", 300);
        line.command("ATE0", "\x01", 300);
        EXPECT_EQ(line.command(c.command, "\x01", 500).trimmed(), c.answer);
    }
}
