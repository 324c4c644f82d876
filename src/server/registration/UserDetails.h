#pragma once

#include <QString>
#include <QStringList>

// What the user typed into the registration wizard, as the fields give it: free text as typed,
// the masked fields with their literal characters and a blank for each unfilled position, the
// two lists as the text of their selected entry (empty when none).
struct UserDetails {
    QString NickName;
    QString EMail;
    QString Password;
    QString RePassword;
    QString AreaCode;    // MaskEditInternetLineAreaCode
    QString PhoneNumber; // MaskEditInternetPhoneNumber
    QString FirstName;
    QString LastName;
    QString Address;
    QString ZipCode;
    QString Age;
    QString SecondAreaCode;
    QString SecondPhoneNumber;
    QString Country;
    QString State;
};

// The fixed entries of the two lists, in their order (odd entries included: they are what the
// service has always been sent).
const QStringList& CountryEntries();
const QStringList& StateEntries();
