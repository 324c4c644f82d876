/*
 * Tests build LineState over a MemoryRegistry. They check that only the string "Set" under the
 * exact name Follow_Me turns FollowMeOn on. They also check that the server-up flag starts clear,
 * CanDisconnect starts true and manual mode starts off, and that each server-up change is
 * signalled with its new value.
 */
#include "line/state/LineState.h"
#include "platform/registry/MemoryRegistry.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The key that LineState reads Follow_Me from.
const QString AppKey = QStringLiteral("Software\\Nirvo\\Application");

TEST(LineState, FollowMeOnComesFromTheRegistryOtherFlagsStartClear) {
    struct Case {
        const char* what;
        std::function<void(MemoryRegistry&)> store;
        bool followMeOn;
    } cases[] = {
        {"Set",
         [](MemoryRegistry& r) {
             // Passing true creates the key so that the value can be written under it.
             r.openKey(AppKey, true);
             r.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("Set"));
         },
         true},
        {"UnSet",
         [](MemoryRegistry& r) {
             r.openKey(AppKey, true);
             r.writeString(AppKey, QStringLiteral("Follow_Me"), QStringLiteral("UnSet"));
         },
         false},
        {"lower case",
         [](MemoryRegistry& r) {
             r.openKey(AppKey, true);
             // Name and value are matched with their case, so this lower-case pair leaves the flag
             // off.
             r.writeString(AppKey, QStringLiteral("follow_me"), QStringLiteral("set"));
         },
         false},
        {"integer",
         [](MemoryRegistry& r) {
             r.openKey(AppKey, true);
             // An integer value under the right name also reads as off; only the string counts.
             r.writeInteger(AppKey, QStringLiteral("Follow_Me"), 1);
         },
         false},
        {"value missing", [](MemoryRegistry& r) { r.openKey(AppKey, true); }, false},
        {"key missing", [](MemoryRegistry&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryRegistry reg;
        c.store(reg);
        LineState state(reg);
        EXPECT_EQ(state.FollowMeOn(), c.followMeOn);
        EXPECT_FALSE(state.ServerUp());
        EXPECT_TRUE(state.CanDisconnect());
        EXPECT_FALSE(state.ManualMode());
        // This fails only in the "key missing" case if constructing LineState left the key
        // created.
        EXPECT_FALSE(reg.keyExists(QStringLiteral("Software\\Nirvo\\Application")) &&
                     std::string(c.what) == "key missing")
            << "reading must not create the key";
    }
}

TEST(LineState, MarkServerUpSetsTheFlagAndTellsTheTray) {
    MemoryRegistry registry;
    LineState line(registry);
    QSignalSpy changed(&line, &LineState::serverUpChanged);
    line.MarkServerUp();
    EXPECT_TRUE(line.ServerUp());
    // Clearing the flag signals too, so the spy holds two emissions carrying true, then false.
    line.SetServerUp(false);
    EXPECT_FALSE(line.ServerUp());
    ASSERT_EQ(changed.count(), 2);
    EXPECT_TRUE(changed[0][0].toBool());
    EXPECT_FALSE(changed[1][0].toBool());
}

} // namespace
