#pragma once

#include "settings/LiveSettings.h"
#include "settings/PropertyValues.h"

#include <QObject>
#include <QStringList>
#include <optional>

class AppMessenger;
class ConfigFile;
class DialupDirectory;
class PortProber;
class Registry;
struct Phone_Number_Type;

// The settings the program runs with, for the whole run: loaded once at start-up, replaced by
// the Properties dialog's OK and by the server's news about its telephone number. Beside the
// values it keeps what the dialog offers: the ring list, the dial-up entries and devices with
// the chosen ones, and whether the server is dialled with an area code.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    SettingsModel(Registry& registry, AppMessenger& messenger, ConfigFile& config,
                  DialupDirectory& dialup, PortProber& prober,
                  QString ringsDir = QStringLiteral("dat/rings"), QObject* parent = nullptr);

    // The start-up load. False when the program must end at once (the user has been told why).
    bool LoadSettings();

    const LiveSettings& settings() const { return Live; }
    const QString& ringsDir() const { return RingsDir; }
    // The ring files, then "Random"; just "Random" before the load.
    const QStringList& ringList() const { return Rings; }
    const QStringList& connectionList() const { return Connections; }
    int connectionIndex() const { return ConnectionIndex; } // -1: none chosen
    const QStringList& deviceList() const { return Devices; }
    int deviceIndex() const { return DeviceIndex; }
    // Whether the server's number is dialled with an area code ("Long Distance Call").
    bool longDistance() const { return LongDistance; }
    // The last area code the server or the user gave for the server; empty when none was stored.
    QString originalAreaCode() const;
    // The server's number as it is dialled (the server's prefix or full number included).
    QString dialledServerNumber() const;

    // The first field whose trimmed text is not a number, in the order the dialog checks them;
    // nothing when OK may save.
    static std::optional<PropertyProblem> Validate(const PropertyValues& values);
    // Stores the values and makes them the live settings. Call only after Validate passed.
    void Save(const PropertyValues& values);

    // The server told its telephone number: local when its area code is the user's own.
    void ApplyServerPhone(const Phone_Number_Type& phone);
    // After the user's details were registered: the area code to dial the server with, empty
    // for a local call. At most 3 characters are kept.
    void SetServerAreaCode(const QString& area);

Q_SIGNALS:
    // The load finished: the values and lists are in place.
    void loaded();
    // The live settings were replaced (OK, or the server's telephone number).
    void settingsChanged();
    // The server's news set the long-distance tick and the area to show with it.
    void longDistanceApplied(bool longDistance, const QString& area);
    // The server's news set its number.
    void serverNumberApplied(const QString& number);

private:
    bool openProperties();
    void store(const QString& name, const QString& value);
    void storeServerExtras(const LiveSettings& live);

    Registry& Reg;
    AppMessenger& Messenger;
    ConfigFile& Config;
    DialupDirectory& Dialup;
    PortProber& Prober;
    QString RingsDir;

    LiveSettings Live;
    QStringList Rings{QStringLiteral("Random")};
    QStringList Connections;
    QStringList Devices;
    int ConnectionIndex = -1;
    int DeviceIndex = -1;
    bool LongDistance = false;
};
