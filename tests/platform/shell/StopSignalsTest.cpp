#include "platform/shell/StopSignals.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>

namespace {

sighandler_t handlerOf(int signal) {
    struct sigaction now = {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

// A stop request reaches the event loop as a Qt signal, one per signal raised; the handlers go
// with the object, and a signal the process was started with ignored is left ignored.
TEST(StopSignals, RaisedSignalsArriveThroughTheEventLoop) {
    ::signal(SIGHUP, SIG_IGN); // as under nohup
    {
        StopSignals stop({SIGTERM, SIGINT, SIGHUP});
        ASSERT_TRUE(stop.active());
        StopSignals second({SIGTERM});
        EXPECT_FALSE(second.active());
        QSignalSpy spy(&stop, &StopSignals::stopRequested);

        ASSERT_EQ(::raise(SIGTERM), 0); // would end the test were it not caught
        ASSERT_EQ(::raise(SIGINT), 0);
        ASSERT_EQ(::raise(SIGHUP), 0);
        EXPECT_EQ(spy.count(), 0); // nothing runs inside the handler
        ASSERT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 2; }, 5000));
        QTest::qWait(50);
        ASSERT_EQ(spy.count(), 2);
        EXPECT_EQ(spy.at(0).at(0).toInt(), SIGTERM);
        EXPECT_EQ(spy.at(1).at(0).toInt(), SIGINT);
        EXPECT_EQ(handlerOf(SIGHUP), SIG_IGN);
    }
    EXPECT_EQ(handlerOf(SIGTERM), SIG_DFL);
    EXPECT_EQ(handlerOf(SIGINT), SIG_DFL);
    ::signal(SIGHUP, SIG_DFL);

    StopSignals again({SIGTERM});
    EXPECT_TRUE(again.active());
}

} // namespace
