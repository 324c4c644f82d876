// The program ended from outside (the system's stop signal, or a kill) during each dial of the
// connect and disconnect sequences, as its own process over the modem simulator and the pppd
// stand-in: the registry file then says "Set" for a line that may be forwarded, and the next
// start cancels the forwarding before it ends.
#include "CycleFixture.h"

#include "platform/registry/HiveRegistry.h"

#include <QProcess>

namespace {

enum class During { Forwarding, InternetDial, Cancelling };

struct StopCase {
    int signal;
    During during;
};

class LineStopped : public CycleFixture, public ::testing::WithParamInterface<StopCase> {
protected:
    void TearDown() override {
        if (Child.state() != QProcess::NotRunning) {
            Child.kill();
            Child.waitForFinished(5000);
        }
        endStandins();
        CycleFixture::TearDown();
    }

    // A pppd stand-in the ended program left behind (a kill gives it no chance to end it).
    void endStandins() {
        for (pid_t pid : standinPids())
            if (::kill(pid, 0) == 0) {
                ::kill(pid, SIGTERM);
                processGone(pid);
            }
    }

    // The registered user of the fixture, in the file the child reads.
    void seedHive() {
        // The child reads its registry from this file, whose path it gets as an argument, so the
        // fixture's user (ID 321, phone 03-1234567, Comport 2) must be written to disk before the
        // child starts.
        HiveRegistry hive(Folder.hivePath());
        ASSERT_TRUE(hive.load());
        ASSERT_TRUE(hive.openKey(Application, true));
        ASSERT_TRUE(hive.writeInteger(Application, QStringLiteral("Last_ID"), 0));
        ASSERT_TRUE(hive.openKey(User, true));
        ASSERT_TRUE(hive.writeInteger(User, QStringLiteral("User_ID"), 321));
        ASSERT_TRUE(hive.writeString(User, QStringLiteral("Internet_Phone_Number"),
                                     QStringLiteral("1234567")));
        ASSERT_TRUE(
            hive.writeString(User, QStringLiteral("Internet_Area_Code"), QStringLiteral("03")));
        ASSERT_TRUE(hive.openKey(Comport, true));
        ASSERT_TRUE(hive.writeInteger(Comport, QStringLiteral("Comport"), 2));
    }

    // Loads the file afresh on each call so it sees what the child last wrote. An unreadable file
    // gives "(unreadable)", so a comparison with "Set" fails with that text in the message.
    std::optional<QString> followMeOnDisk() const {
        HiveRegistry hive(Folder.hivePath());
        if (!hive.load())
            return QStringLiteral("(unreadable)");
        return hive.readString(Application, QStringLiteral("Follow_Me"));
    }

    QProcess Child;
};

TEST_P(LineStopped, TheRecordSaysSetAndTheNextStartCancels) {
    const StopCase c = GetParam();
    seedHive();

    Child.setProgram(QStringLiteral(NIRVO_LINE_CHILD_PATH));
    QStringList args = {Folder.programDir(), Folder.hivePath(), QString::number(PresencePort),
                        QString::number(RegisterPort)};
    // Only the Cancelling case passes this flag, because only there is the awaited dial the
    // cancelling code ATDT73#,.
    if (c.during == During::Cancelling)
        args.append(QStringLiteral("--disconnect-online"));
    Child.setArguments(args);
    // Standard error passes through to the test's output, while standard output stays readable for
    // the child's first line.
    Child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Child.start();
    ASSERT_TRUE(Child.waitForStarted(5000));
    QByteArray out;
    // Reads standard output until the first newline. That line must hold three space-separated
    // fields, and the second and third are the ports the server is started on.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += Child.readAllStandardOutput();
            return out.contains('\n');
        },
        20000));
    const QList<QByteArray> ports = out.trimmed().split(' ');
    ASSERT_EQ(ports.size(), 3) << out.constData();
    startServer(quint16(ports[1].toUInt()), quint16(ports[2].toUInt()));
    ASSERT_TRUE(serverListens()) << Server->Lines.join(QLatin1Char('\n')).toStdString();
    // The child is released only once the server listens, so its connect has a server to announce
    // itself to.
    Child.write("go\n");

    const QString dialled = c.during == During::Forwarding     ? QStringLiteral("ATDT72#,5550100")
                            : c.during == During::InternetDial ? QStringLiteral("ATDT5550199")
                                                               : QStringLiteral("ATDT73#,");
    ASSERT_TRUE(Sim.waitForLog(dialled, 60000)) << Sim.log().join('\n').toStdString();
    // The wait ensures the signal lands during the dial, not at the moment the command is logged.
    QTest::qWait(100); // into the dial
    EXPECT_EQ(followMeOnDisk(), QStringLiteral("Set")) << "while the dial is under way";
    // The signal goes straight to the child's pid, as one from the system would.
    ASSERT_EQ(::kill(pid_t(Child.processId()), c.signal), 0);
    ASSERT_TRUE(Child.waitForFinished(20000));
    // SIGKILL cannot be handled, so the child crashes. SIGTERM is handled, and the child exits
    // normally with 128 + 15 = 143.
    if (c.signal == SIGKILL) {
        EXPECT_EQ(Child.exitStatus(), QProcess::CrashExit);
    } else {
        EXPECT_EQ(Child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(Child.exitCode(), 128 + c.signal);
        // The call was let go before the program ended.
        EXPECT_TRUE(
            logLines().contains(QStringLiteral("Stopped by the system (signal %1)").arg(c.signal)));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const QStringList log = Sim.log();
                // Only the log after the last occurrence of the dial is searched, so an abort from
                // an earlier dial is not counted.
                const QStringList after = log.mid(log.lastIndexOf(dialled));
                return after.contains(QStringLiteral("-- dial aborted")) ||
                       after.contains(QStringLiteral("-- line closed, call dropped"));
            },
            5000))
            << Sim.log().join('\n').toStdString();
    }
    EXPECT_EQ(followMeOnDisk(), QStringLiteral("Set")) << "after the end";
    endStandins();

    // The next start finds the line forwarded; Exit cancels it before the program ends.
    HiveRegistry hive(Folder.hivePath());
    ASSERT_TRUE(hive.load());
    // Starts the program in-process on the hive as the child left it on disk.
    start(hive);
    EXPECT_TRUE(Program->line().FollowMeOn());
    // Records the command count so heardAtEnd holds only what this start dialled.
    const qsizetype before = Sim.commands().size();
    QList<int> ended;
    QStringList heardAtEnd;
    Program->client().EndProcess = [&](int code) {
        ended.append(code);
        heardAtEnd = Sim.commands().mid(before);
    };
    Messenger.fallback = mrOK;
    // Closing the main window ends the program, and EndProcess records the code 0.
    EXPECT_TRUE(Program->client().close());
    EXPECT_EQ(ended, QList<int>{0});
    EXPECT_TRUE(heardAtEnd.contains(QStringLiteral("ATDT73#,")))
        << heardAtEnd.join(' ').toStdString();
    EXPECT_EQ(followMeOnDisk(), QStringLiteral("UnSet"));
    EXPECT_FALSE(Program->line().FollowMeOn());
    // Ends the program before the fixture's teardown.
    Program.reset();
}

std::string caseName(const ::testing::TestParamInfo<StopCase>& info) {
    const char* during = info.param.during == During::Forwarding     ? "Forwarding"
                         : info.param.during == During::InternetDial ? "InternetDial"
                                                                     : "Cancelling";
    // For example, SIGKILL during the cancelling dial gives "KillDuringCancelling".
    return std::string(info.param.signal == SIGKILL ? "Kill" : "Term") + "During" + during;
}

// Each of the two signals is paired with each of the three dials, giving six cases.
INSTANTIATE_TEST_SUITE_P(SignalsByDial, LineStopped,
                         ::testing::Values(StopCase{SIGTERM, During::Forwarding},
                                           StopCase{SIGTERM, During::InternetDial},
                                           StopCase{SIGTERM, During::Cancelling},
                                           StopCase{SIGKILL, During::Forwarding},
                                           StopCase{SIGKILL, During::InternetDial},
                                           StopCase{SIGKILL, During::Cancelling}),
                         caseName);

} // namespace
