#include "line/dialer/CallBack.h"
#include "core/TimeSource.h"
#include "platform/serial/FakeSerialPorts.h"
#include "platform/serial/LinuxSerialPorts.h"
#include "support/FakeMessenger.h"
#include "support/ModemSimProcess.h"
#include "support/TempProgramFolder.h"

#include <gtest/gtest.h>

TEST(CallBackTest, TheDialStringHasThePrefixThePauseTheDigitsAndStaysInCommandMode) {
    const struct {
        const char* number;
        const char* outside;
        const char* dial;
    } cases[] = {
        {"0301234567", "", "0301234567;"},
        {"030 123-4567", "9", "9,0301234567;"},
        {"(030) 1234567", " ", "0301234567;"}, // a blank prefix is no prefix
        {"+49301234567", "0", "0,49301234567;"},
        {"*31#5550100", "", "*31#5550100;"},
        {"Withheld", "9", ""},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallBack::DialString(QLatin1String(c.number), QLatin1String(c.outside)),
                  QLatin1String(c.dial))
            << c.number;
}

TEST(CallBackTest, NothingIsDialledWithoutANumberOrAModem) {
    FakeSerialPorts ports;
    ports.present = {2};
    FakeMessenger messenger;
    TimeSource time{1000.0};
    CallBack caller(ports, messenger, time);
    int waits = 0;
    const auto wait = [&](int) { ++waits; };
    EXPECT_EQ(caller.Call(QStringLiteral("Unknown"), 2, {}, wait), CallBack::Outcome::NoNumber);
    EXPECT_EQ(caller.Call(QStringLiteral("555"), 0, {}, wait), CallBack::Outcome::NoModem);
    EXPECT_EQ(caller.Call(QStringLiteral("555"), 3, {}, wait), CallBack::Outcome::PortError);
    EXPECT_EQ(waits, 0);
    EXPECT_TRUE(ports.opened.isEmpty());
    EXPECT_TRUE(messenger.shown.isEmpty());
    for (auto outcome :
         {CallBack::Outcome::NoNumber, CallBack::Outcome::NoModem, CallBack::Outcome::PortError})
        EXPECT_FALSE(CallBack::Explain(outcome, 3).isEmpty());
}

// The modem simulator on a pseudo-terminal reached as COM3: the modem dials the caller as a voice
// call, stays on the line while the user is asked to pick up, and hangs up after the answer.
TEST(CallBackTest, TheModemDialsWaitsForTheUserAndHangsUp) {
    TempProgramFolder folder(false);
    ModemSimProcess modem(folder.configDir(), 3, {},
                          {QStringLiteral("--pause-ms"), QStringLiteral("10")});
    ASSERT_TRUE(modem.started());
    // Only the test's own ports: a COM port without a link is nothing, never /dev/ttyS*.
    LinuxSerialPorts ports(ComPortMap(folder.configDir() + QStringLiteral("/nirvo/dosdevices"),
                                      folder.configDir() + QStringLiteral("/no-such-tty")));
    FakeMessenger messenger;
    TimeSource time{1000.0};
    CallBack caller(ports, messenger, time);

    QStringList heardWhileWaiting;
    int timeout = 0;
    const CallBack::Outcome outcome =
        caller.Call(QStringLiteral("030 123-4567"), 3, QStringLiteral("9"), [&](int ms) {
            timeout = ms;
            // The user picks up once the modem has dialled.
            EXPECT_TRUE(modem.waitForLog(QStringLiteral("ATDT9,0301234567;")));
            heardWhileWaiting = modem.commands();
        });
    EXPECT_EQ(outcome, CallBack::Outcome::Dialled);
    EXPECT_EQ(timeout, CallBack::PickUpTimeoutMs);
    EXPECT_EQ(heardWhileWaiting, QStringList{QStringLiteral("ATDT9,0301234567;")});
    ASSERT_TRUE(modem.waitForLog(QStringLiteral("ATH")));
    EXPECT_EQ(modem.commands(),
              (QStringList{QStringLiteral("ATDT9,0301234567;"), QStringLiteral("ATH")}));
    EXPECT_TRUE(messenger.shown.isEmpty());

    // The port is free again for the next call.
    EXPECT_EQ(caller.Call(QStringLiteral("5550100"), 3, {}, [](int) {}),
              CallBack::Outcome::Dialled);
}
