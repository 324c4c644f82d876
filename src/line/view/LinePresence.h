#pragma once

// What the line's sequences need of the server presence and registration.
class LinePresence {
public:
    virtual ~LinePresence();

    // Whether the user is registered; an unregistered user is taken through registration there.
    virtual bool CheckRegistered() = 0;
    // Announces the client to the server once the internet call is up.
    virtual void Send_Client_Up() = 0;
    // Signs off from the server (clears ServerUp).
    virtual void Send_Client_Down() = 0;
    // Ends what presence keeps going while online (the alive checks); for every disconnect.
    virtual void stopPresence() {}
    // The manual connection guide (ManualBtn); true when the user went online by hand.
    virtual bool ManualConnection() = 0;
    // The guide shown instead of disconnecting after a manual connection; true when followed.
    virtual bool ManualDisconnectGuide() = 0;
};
