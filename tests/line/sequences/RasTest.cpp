/*
 * Tests drive TRAS over a FakeDialupLink, which records each dial and lets a test push progress
 * reports with emitProgress. The first test checks how RasStatusText maps a state number and
 * device type to text. The second checks the order of signals each progress report raises. The
 * others cover hang-up, and reading entry numbers and credentials from the link and writing them
 * back.
 */
#include "line/dialup/RasStatus.h"
#include "line/dialup/TRAS.h"
#include "platform/dialup/FakeDialupLink.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Device type changes only states 2 and 3 here, and its letter case does not matter: "Modem" and
// "MODEM" both add " (modem)", while state 4 with "modem" gets nothing.
TEST(RasStatus, TextsByState) {
    // RasStatusText turns to this lookup only for error codes: 601 comes back as "text of 601",
    // while 600 and 22 still read "Unknown State".
    const auto errorText = [](int code) { return QStringLiteral("text of %1").arg(code); };
    struct Case {
        int state;
        const char* deviceType;
        const char* text;
    } cases[] = {
        {0, "", "Opening Serial Port"},
        {1, "", "Serial Port Opened"},
        {2, "", "Connecting/Dialling"},
        {2, "Modem", "Connecting/Dialling (modem)"},
        {3, "MODEM", "Connected/Answered (modem)"},
        {4, "modem", "Connected/Negotiation"},
        {7, "", "Unknown State - 7"},
        {9, "", "Unknown State - 9"},
        {17, "", "Waiting for Callback"},
        {21, "", "Logon to Network"},
        {22, "", "Unknown State - 22"},
        {600, "", "Unknown State - 600"},
        {601, "", "text of 601"},
        {8192, "", "Connected/Online"},
        {8193, "", "Disconnected/Offline"},
    };
    for (const Case& c : cases) {
        // Tags every failure with its row's state, since all rows share one EXPECT.
        SCOPED_TRACE(c.state);
        EXPECT_EQ(RasStatusText(c.state, QLatin1String(c.deviceType), errorText),
                  QLatin1String(c.text));
    }
}

// Each status text is logged on OnStateChanged, before the word for the state's own event, so the
// expected list shows that order.
TEST(Ras, EachProgressRaisesStateChangedThenTheEventOfItsState) {
    FakeDialupLink link;
    TRAS ras(link);
    QStringList events;
    QObject::connect(&ras, &TRAS::OnStateChanged, [&] { events.append(ras.StatusStr); });
    QObject::connect(&ras, &TRAS::OnAboutToOpenPort, [&] { events.append("port"); });
    QObject::connect(&ras, &TRAS::OnCallBack, [&] { events.append("callback"); });
    QObject::connect(&ras, &TRAS::OnConnect, [&] { events.append("connect"); });
    QObject::connect(&ras, &TRAS::OnDisconnect, [&] { events.append("disconnect"); });

    ras.EntryName = QStringLiteral("ISP");
    ras.PhoneNumber = QStringLiteral("555");
    // The device type is looked up by entry name; this makes state 2 read "(modem)".
    link.deviceTypes.insert(QStringLiteral("ISP"), QStringLiteral("Modem"));
    ASSERT_EQ(ras.Dial(), 0);
    link.emitProgress(0);
    // State 0 still raises a state change and the port event, but ConnectState stays 0.
    EXPECT_EQ(ras.ConnectState, 0) << "opening the port is no state yet";
    link.emitProgress(2);
    link.emitProgress(17);
    link.emitProgress(8192);
    EXPECT_EQ(ras.ConnectState, 8192);
    // The second argument is an error code: ConnectState becomes 2 and the text becomes "Error
    // 680", and no state event follows.
    link.emitProgress(2, 680); // an error raises no state event
    EXPECT_EQ(ras.ConnectError, 680);
    EXPECT_EQ(ras.ConnectState, 2);
    EXPECT_EQ(events, (QStringList{"Opening Serial Port", "port", "Connecting/Dialling (modem)",
                                   "Waiting for Callback", "callback", "Connected/Online",
                                   "connect", "Error 680"}));

    // The next dial starts clean: a stale error would end its wait at once.
    ASSERT_EQ(ras.Dial(), 0);
    EXPECT_EQ(ras.ConnectError, 0);
    EXPECT_EQ(ras.ConnectState, 0);
    // The phone number set before the first dial is used again.
    EXPECT_EQ(link.dials.last().phoneNumber, QStringLiteral("555"));
}

// HangUp sets ConnectState to 0 and the offline text, and raises one OnDisconnect per call, even
// with no call held.
TEST(Ras, HangUpEndsIdleWithOneDisconnectEvent) {
    FakeDialupLink link;
    TRAS ras(link);
    QSignalSpy disconnected(&ras, &TRAS::OnDisconnect);
    ras.Dial();
    link.emitProgress(8192);
    ras.HangUp();
    EXPECT_EQ(ras.ConnectState, 0);
    EXPECT_EQ(ras.StatusStr, QStringLiteral("Disconnected/Offline"));
    EXPECT_EQ(disconnected.count(), 1);
    EXPECT_FALSE(ras.InCall());

    // With no call held the link reports nothing; the event still comes.
    ras.HangUp();
    EXPECT_EQ(disconnected.count(), 2);
}

TEST(Ras, CredentialsAndEntryNumberComeFromTheLink) {
    FakeDialupLink link;
    link.entryNumbers.insert(QStringLiteral("ISP"), QStringLiteral("03 1234567"));
    // The fields are UserName "joe", an empty Password and CallbackNumber "cb". The fourth field
    // is not checked.
    link.params.insert(QStringLiteral("ISP"), {QStringLiteral("joe"), QString(),
                                               QStringLiteral("cb"), QStringLiteral("d")});
    TRAS ras(link);
    ras.EntryName = QStringLiteral("ISP");
    EXPECT_EQ(ras.GetEntryProperties(), 0);
    EXPECT_EQ(ras.PhoneNumber, QStringLiteral("03 1234567"));
    EXPECT_EQ(ras.GetDialParams(), 0);
    EXPECT_EQ(ras.UserName, QStringLiteral("joe"));
    EXPECT_TRUE(ras.Password.isEmpty());
    ras.Password = QStringLiteral("pw");
    EXPECT_EQ(ras.SetDialParams(), 0);
    // SetDialParams replaced only the password; the callback number read earlier stays as stored.
    const DialParams stored = link.params.value(QStringLiteral("ISP"));
    EXPECT_EQ(stored.Password, QStringLiteral("pw"));
    EXPECT_EQ(stored.CallbackNumber, QStringLiteral("cb")) << "what was stored beside stays";

    // A failing read returns the link's code unchanged and leaves UserName as it was.
    link.readParamsResult = 5;
    ras.UserName.clear();
    EXPECT_EQ(ras.GetDialParams(), 5);
    EXPECT_TRUE(ras.UserName.isEmpty());
}

} // namespace
