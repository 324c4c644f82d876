/*
 * Builds the start-up settings from the settings store, falling back to the configuration file,
 * and writes back each default or file value it used so that later starts find it in the store.
 * load() resets every result member and then runs its steps in a fixed order: the store and the
 * configuration file must be usable, then general values and the ring list, the dial-up entries
 * and devices, the server's telephone number and address, and last the serial port. Only a store
 * or file that cannot be used, a follow-me code, the area code or an IP part that cannot be found
 * stops the load, and each has already shown its box. The results stay in the loader's members for
 * the caller to copy once load returns.
 */
#include "settings/SettingsLoader.h"

#include "settings/ServerPhone.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "line/dialer/PortProber.h"
#include "platform/dialup/DialupDirectory.h"
#include "platform/registry/Registry.h"
#include "settings/ConfigFile.h"
#include "settings/SettingsKeys.h"

#include <QDir>

namespace {
// Caption of the boxes for a store that cannot be used and for values missing from the
// configuration file.
const QString ConfigError = QStringLiteral("Configuration Error");
} // namespace

SettingsLoader::SettingsLoader(Registry& registry, AppMessenger& messenger, ConfigFile& config,
                               DialupDirectory& dialup, PortProber& prober, QString ringsDir)
    : Reg(registry), Messenger(messenger), Config(config), Dialup(dialup), Prober(prober),
      RingsDir(std::move(ringsDir)) {}

// Every result is reset first, so a second load on the same loader starts from defaults instead of
// the previous lists and indexes; an early return keeps whatever earlier steps had already filled
// in.
SettingsLoader::Outcome SettingsLoader::load() {
    Live = LiveSettings();
    Rings.clear();
    Connections.clear();
    Devices.clear();
    ConnectionIndex = DeviceIndex = -1;
    LongDistance = false;

    // Both checks come before any read, because every later step reads the store and most of them
    // fall back to the file.
    if (!openStore() || !requireConfigFile())
        return EndProgram;
    loadGeneral();
    loadDialup();
    // Short-circuit order: a server number that failed to load means the address is never read.
    if (!loadServerPhone() || !loadServerAddress())
        return EndProgram;
    loadComport();
    return Loaded;
}

// Running on with a store that cannot be read or written would quietly lose every setting and
// the registration, so the user hears why and the program stops.
bool SettingsLoader::openStore() {
    // An empty reason means the store reported no error of its own; failing to open the Properties
    // key then gets a reason too, so both cases reach the same log line and box.
    QString why = Reg.storeError();
    if (why.isEmpty() && !Reg.openKey(SettingsKeys::Properties, true))
        why = QStringLiteral("The settings cannot be stored.");
    if (why.isEmpty())
        return true;
    WriteLog(why);
    Messenger.ShowAppMessage(ConfigError, why + QStringLiteral("\r\nContact technical support."),
                             mkError, mbOK);
    return false;
}

// The file is required even when the store already holds every value it would supply.
bool SettingsLoader::requireConfigFile() {
    if (Config.exists())
        return true;
    Messenger.ShowAppMessage(
        QStringLiteral("Configuration File wasn't found!"),
        QStringLiteral("Configuration File wasn't found.\r\nContact technical support."), mkError,
        mbOK);
    return false;
}

// A missing value and a stored empty string both read as empty here; steps that must tell them
// apart, such as the SMTP address, read the store directly.
QString SettingsLoader::readText(const QString& name) const {
    return Reg.readString(SettingsKeys::Properties, name).value_or(QString());
}

// A failed write is only logged; the load goes on with the value already taken as live.
void SettingsLoader::store(const QString& name, const QString& value) {
    if (!Reg.writeString(SettingsKeys::Properties, name, value))
        WriteLog(QStringLiteral("Cannot store the setting ") + name + QLatin1Char('.'));
}

// Each value is read, interpreted and, when the stored text is none of the known words, rewritten
// with the default, so the next start finds a known word.
void SettingsLoader::loadGeneral() {
    const auto smtp = Reg.readString(SettingsKeys::Properties, QStringLiteral("SMTP"));
    // Only a missing SMTP value gets the default; a stored empty string is kept as the address.
    Live.SMTP = smtp.value_or(DefaultSMTP);
    if (!smtp)
        store(QStringLiteral("SMTP"), DefaultSMTP);

    const QString ring = readText(QStringLiteral("Ring"));
    // Anything but "NO" rings: a stored "ring" in lower case rings, and because it is neither
    // "RING" nor "NO" it is rewritten as "RING".
    Live.Ring = ring != QLatin1String("NO");
    if (ring != QLatin1String("RING") && ring != QLatin1String("NO"))
        store(QStringLiteral("Ring"), QStringLiteral("RING"));

    loadRings();

    // A missing or empty ring type becomes "Random", which loadRings always offers as the last
    // entry.
    Live.RingType = readText(QStringLiteral("RingType"));
    if (Live.RingType.isEmpty()) {
        Live.RingType = QStringLiteral("Random");
        store(QStringLiteral("RingType"), Live.RingType);
    }

    const auto notify = Reg.readInteger(SettingsKeys::Properties, QStringLiteral("Notify"));
    // A stored number is taken as it is, even one outside the dialog's three choices; only a
    // missing one becomes 0 and is written.
    Live.Notify = notify ? int(*notify) : 0;
    if (!notify && !Reg.writeInteger(SettingsKeys::Properties, QStringLiteral("Notify"), 0))
        WriteLog(QStringLiteral("Cannot store the setting Notify."));

    // A missing or unknown word means "not on top"; it is left as it is.
    Live.Ontop = readText(QStringLiteral("Ontop")) == QLatin1String("STAYONTOP");

    const QString remove = readText(QStringLiteral("Remove"));
    // Only "REMOVE" turns removal on; any word other than it and "NO" is rewritten as "NO".
    Live.Remove = remove == QLatin1String("REMOVE");
    if (remove != QLatin1String("REMOVE") && remove != QLatin1String("NO"))
        store(QStringLiteral("Remove"), QStringLiteral("NO"));

    // Ours, on unless turned off; nothing is written until the user chooses.
    Live.QuietWithoutSpeech = readText(QuietWithoutSpeechValue) != QLatin1String("NO");
}

// A missing or unreadable folder gives an empty list, so the ring list is never empty: at least
// "Random" is there.
void SettingsLoader::loadRings() {
    // Listed by name: the folder's own order differs between file systems.
    Rings = QDir(RingsDir).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    Rings.append(QStringLiteral("Random"));
}

// Without the dial-up directory both lists stay empty, and the indexes keep the -1 that load set.
void SettingsLoader::loadDialup() {
    if (Dialup.available()) {
        Connections = Dialup.entryNames();
        Devices = Dialup.deviceNames();
    }
    Live.Connection = selectStored(QStringLiteral("Connection"), Connections, ConnectionIndex);
    Live.Device = selectStored(QStringLiteral("Device"), Devices, DeviceIndex);
}

// Example: nothing stored and the list {"Home", "Work"} gives index 0, stores "Home" and returns
// it; a stored "work" with the same list gives index -1 and an empty value, and the stored text is
// left alone; nothing stored with an empty list leaves the index as it was.
QString SettingsLoader::selectStored(const QString& name, const QStringList& list, int& index) {
    const QString stored = readText(name);
    if (stored.isEmpty()) {
        if (list.isEmpty())
            return {};
        index = 0;
        store(name, list.first());
        return list.first();
    }
    index = int(list.indexOf(stored)); // letter case counts
    return index < 0 ? QString() : stored;
}

// On a missing key it logs and shows the caller's box, then returns nothing so the caller decides
// whether to stop; a key that is present but empty counts as found.
std::optional<QString> SettingsLoader::fromFile(const QString& section, const QString& key,
                                                const QString& caption, const QString& failure) {
    const auto value = Config.readString(section, key);
    if (!value) {
        WriteLog(QStringLiteral("Cannot read ") + section + QLatin1Char('/') + key +
                 QStringLiteral(" from the configuration file."));
        Messenger.ShowAppMessage(caption, failure, mkError, mbOK);
    }
    return value;
}

// The store wins, even with an empty string; only a value taken from the file is written back, so
// the file is consulted only until the store has it.
std::optional<QString> SettingsLoader::storedOrFromFile(const QString& name, const QString& section,
                                                        const QString& key,
                                                        const QString& failure) {
    if (const auto stored = Reg.readString(SettingsKeys::Properties, name))
        return stored;
    auto value = fromFile(section, key, ConfigError, failure);
    if (value)
        store(name, *value);
    return value;
}

bool SettingsLoader::loadServerPhone() {
    const QString followMe = QStringLiteral("Follow Me");
    const QString serverNumber = QStringLiteral("Server Number");

    // Codes from the file are stored trimmed, as they are used.
    auto trimmedFromFile = [&](const QString& name, const QString& key, const QString& failure,
                               QString& live) {
        // Like storedOrFromFile, but trimmed before it is stored and made live.
        if (const auto stored = Reg.readString(SettingsKeys::Properties, name)) {
            live = stored->trimmed();
            return true;
        }
        const auto value = fromFile(followMe, key, ConfigError, failure);
        if (!value)
            return false;
        live = value->trimmed();
        store(name, live);
        return true;
    };
    // Short-circuit: a missing dialup code stops the load before the hangup code is looked for.
    if (!trimmedFromFile(
            QStringLiteral("Follow_Me_Dialup"), QStringLiteral("Dialup"),
            QStringLiteral("Cannot find Follow Me Dialup in registry or configuration file."),
            Live.Follow_Me_Dialup) ||
        !trimmedFromFile(
            QStringLiteral("Follow_Me_Hangup"), QStringLiteral("Hangup"),
            QStringLiteral("Cannot find Follow Me Hangup in registry or configuration file."),
            Live.Follow_Me_Hangup))
        return false;

    const auto extLine =
        Reg.readString(SettingsKeys::Properties, QStringLiteral("External_Line_Dialup"));
    // Not looked up in the file: a missing external line is stored as a single blank, and the live
    // value trims to empty.
    if (!extLine)
        store(QStringLiteral("External_Line_Dialup"), QStringLiteral(" "));
    Live.External_Line_Dialup = extLine.value_or(QString()).trimmed();

    // The area code must come from the store or the file; an empty file value is stored as a
    // single blank, which trims to empty and so means a local call.
    auto area = Reg.readString(SettingsKeys::Properties, QStringLiteral("Server_Area_Code"));
    if (!area) {
        area =
            fromFile(serverNumber, QStringLiteral("Areacode"), ConfigError,
                     QStringLiteral("Cannot server area code in registry or configuration file."));
        if (!area)
            return false;
        if (area->isEmpty())
            area = QStringLiteral(" ");
        store(QStringLiteral("Server_Area_Code"), *area);
    }

    // A number that cannot be read lets the load go on: it can be typed into the dialog later.
    const auto number =
        storedOrFromFile(QStringLiteral("Server_Number"), serverNumber, QStringLiteral("Number"),
                         QStringLiteral("Cannot server number in registry or configuration file."));

    // The area always holds a value here: every path above either filled it or returned false.
    Live.ServerAreaCode = area->trimmed();
    Live.ServerNumber = number.value_or(QString()).trimmed();
    // Example: a stored " " trims to empty, so the call is local; "416" makes it long distance,
    // and only then are the server's prefix and full number read.
    LongDistance = !Live.ServerAreaCode.isEmpty();
    if (LongDistance) {
        Live.ServerPrefix = readText(ServerPhoneKeys::Prefix).trimmed();
        Live.ServerFullNumber = readText(ServerPhoneKeys::FullNumber).trimmed();
    }
    return true;
}

// The first part alone decides: when it is blank all four parts are taken from the file, even
// parts already stored, and a part missing from the file stops the load before any part is
// written, so no mix of old and new parts is stored.
bool SettingsLoader::loadServerAddress() {
    QStringList parts;
    for (int i = 1; i <= 4; ++i)
        parts.append(readText(QStringLiteral("Server_IP%1").arg(i)));
    if (parts.first().trimmed().isEmpty()) {
        for (int i = 1; i <= 4; ++i) {
            const auto part =
                fromFile(QStringLiteral("Server IP"), QStringLiteral("IP%1").arg(i),
                         QStringLiteral("Configuration error"),
                         QStringLiteral("Cannot find server IP in the registration or INI file."));
            if (!part)
                return false;
            parts[i - 1] = *part;
        }
        for (int i = 1; i <= 4; ++i)
            store(QStringLiteral("Server_IP%1").arg(i), parts[i - 1]);
    }
    for (QString& part : parts)
        part = part.trimmed();
    Live.ServerAddress = parts.join(QLatin1Char('.'));
    return true;
}

// When no port answers nothing is stored and the live value stays 0 (no port is COM0), so the
// next start probes again and finds a modem plugged in meanwhile; a port that is absent costs
// the probe only a file-system look-up.
void SettingsLoader::loadComport() {
    // Without the key the port keeps its default and only a log line tells why.
    if (!Reg.openKey(SettingsKeys::Comport, true)) {
        WriteLog(QStringLiteral("Cannot open the Comport settings."));
        return;
    }
    // A stored port is used without probing, whether or not a modem answers on it now.
    if (const auto stored = Reg.readInteger(SettingsKeys::Comport, QStringLiteral("Comport"))) {
        Live.Comport = int(*stored);
        return;
    }
    const auto found = Prober.findModemPort();
    if (!found) {
        WriteLog(QStringLiteral("No modem answered on a serial port."));
        return;
    }
    Live.Comport = *found;
    if (!Reg.writeInteger(SettingsKeys::Comport, QStringLiteral("Comport"), quint32(*found)))
        WriteLog(QStringLiteral("Cannot store the setting Comport."));
}
