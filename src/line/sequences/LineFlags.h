#pragma once

// The flags the connect and disconnect sequences share for the whole run.
struct LineFlags {
    bool FollowMeOn = false;   // the home line is believed forwarded to the server
    bool ServerUp = false;     // the server answered the last client-up or alive message
    bool CanDisconnect = true; // false while a voice message is arriving
    bool ManualMode = false;   // the user went online by hand
};
