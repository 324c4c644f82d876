/*
 * Each setter stores its flag and then emits its signal unconditionally.
 */
#include "line/state/LineState.h"

#include "platform/registry/Registry.h"

namespace {
const QString ApplicationKey = QStringLiteral("Software\\Nirvo\\Application");
}

// FollowMeOn is true only when Follow_Me reads exactly "Set"; any other stored value leaves it
// false.
LineState::LineState(const Registry& registry, QObject* parent)
    : QObject(parent), FollowMe(registry.readString(ApplicationKey, QStringLiteral("Follow_Me")) ==
                                QStringLiteral("Set")) {}

void LineState::SetFollowMeOn(bool on) {
    // The flag is set before the signal, so a slot that reads FollowMeOn already sees the new
    // value.
    FollowMe = on;
    Q_EMIT followMeOnChanged(on);
}

void LineState::SetServerUp(bool up) {
    Up = up;
    Q_EMIT serverUpChanged(up);
}

void LineState::SetCanDisconnect(bool value) {
    Disconnectable = value;
    Q_EMIT canDisconnectChanged(value);
}

void LineState::SetManualMode(bool manual) {
    Manual = manual;
    Q_EMIT manualModeChanged(manual);
}
