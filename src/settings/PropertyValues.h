#pragma once

#include <QString>
#include <array>

// What the Properties dialog's controls hold when OK is pressed, as typed: masked fields keep
// their blanks, list choices are indexes (-1 for none).
struct PropertyValues {
    QString SMTP;
    bool Ring = true;
    QString RingType;
    int Notify = 0;
    bool Ontop = false;
    bool Remove = false;
    bool QuietWithoutSpeech = true;
    int ConnectionIndex = -1;
    int DeviceIndex = -1;
    QString FollowMeDialup;
    QString FollowMeHangup;
    QString ExternalLine;
    bool LongDistance = false;
    QString ServerArea;
    QString ServerNumber;
    std::array<QString, 4> ServerIP;
};

// The field that stopped OK, with the box that says why.
struct PropertyProblem {
    enum Field {
        ServerArea,
        ServerNumber,
        ServerIP1,
        ServerIP2,
        ServerIP3,
        ServerIP4,
        FollowMeDialup,
        FollowMeHangup,
        ExternalLine
    };
    Field field;
    QString caption;
    QString text;
};
