#pragma once

#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/shell/RecordingShell.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "shell/services/ClientServices.h"
#include "support/FakeMessenger.h"

// What the assembled program is given in place of the machine's own: the registry, the message
// boxes, the desktop, the two ring players and the message player. A fixture derives from it, so
// these outlive the program it builds.
struct ProgramFakes {
    MemoryRegistry Registry;
    FakeMessenger Messenger;
    RecordingShell Desktop;
    FakeSoundPlayer Ring;
    FakeSoundPlayer CallRing;
    FakeMedia Player;

    ServicePlayers players() { return ServicePlayers{&Ring, &CallRing, &Player}; }
};
