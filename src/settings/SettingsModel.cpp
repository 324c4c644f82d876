/*
 * Holds the settings the program runs with and writes each change back to the Properties key of
 * the settings store. LoadSettings runs a SettingsLoader and copies its results; the dialog's OK
 * goes through Validate and then Save, while ApplyServerPhone and SetServerAreaCode change the
 * server's number and area code from outside the dialog. The server's prefix and full number are
 * kept only while the area code and number they came with stay unchanged, and a separate original
 * area code remembers the last area given, for the dialog to refill its area field. Signals tell
 * the dialog what to show after each change.
 */
#include "settings/SettingsModel.h"

#include "core/ActivityLog.h"
#include "platform/registry/Registry.h"
#include "server/records/PhoneNumber.h"
#include "settings/ServerPhone.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsLoader.h"

namespace {
// Holds the last area code given for the server, apart from Server_Area_Code, which holds a blank
// for a local call; the dialog refills its area field from it when Long Distance is ticked.
const QString OriginalAreaCode = QStringLiteral("Server_Original_AreaCode");

// The text is trimmed before the conversion: " 7 " reads as a number, while an empty or all-blank
// field and "1 3" do not.
bool readsAsNumber(const QString& text) {
    bool ok = false;
    (void)text.trimmed().toInt(&ok);
    return ok;
}

// Whether a blank lies between typed characters: "1 3" would be stored and dialled as neither
// what was meant nor what is shown. Blanks around the code only mean a shorter one, as in the
// server's number fields.
bool hasGap(const QString& text) {
    return text.trimmed().contains(QLatin1Char(' '));
}

// An empty value is stored as a single blank, the form the loader also writes; the loader trims it
// back to empty.
QString orBlank(const QString& text) {
    return text.isEmpty() ? QStringLiteral(" ") : text;
}
} // namespace

SettingsModel::SettingsModel(Registry& registry, AppMessenger& messenger, ConfigFile& config,
                             DialupDirectory& dialup, PortProber& prober, QString ringsDir,
                             QObject* parent)
    : QObject(parent), Reg(registry), Messenger(messenger), Config(config), Dialup(dialup),
      Prober(prober), RingsDir(std::move(ringsDir)) {}

// The values and lists are copied and loaded is emitted even when the load fails, so the dialog
// shows what was read before the program ends.
bool SettingsModel::LoadSettings() {
    SettingsLoader loader(Reg, Messenger, Config, Dialup, Prober, RingsDir);
    const bool ok = loader.load() == SettingsLoader::Loaded;
    Live = loader.settings();
    Rings = loader.ringList();
    if (Rings.isEmpty())
        Rings << QStringLiteral("Random");
    Connections = loader.connectionList();
    ConnectionIndex = loader.connectionIndex();
    Devices = loader.deviceList();
    DeviceIndex = loader.deviceIndex();
    LongDistance = loader.longDistance();
    Q_EMIT loaded();
    return ok;
}

QString SettingsModel::originalAreaCode() const {
    return Reg.readString(SettingsKeys::Properties, OriginalAreaCode).value_or(QString());
}

// Failure is only logged: callers go on writing, and each write that fails logs its own line.
bool SettingsModel::openProperties() {
    if (Reg.openKey(SettingsKeys::Properties, false))
        return true;
    WriteLog(QStringLiteral("Cannot open the Properties settings."));
    return false;
}

void SettingsModel::store(const QString& name, const QString& value) {
    if (!Reg.writeString(SettingsKeys::Properties, name, value))
        WriteLog(QStringLiteral("Cannot store the setting ") + name + QLatin1Char('.'));
}

// Example: an empty prefix that was never stored writes nothing; an empty prefix that was stored
// before is overwritten with a blank, which the loader reads back as empty.
void SettingsModel::storeServerExtras(const LiveSettings& live) {
    // Stored only while there is something to keep, so a store without them reads as before.
    for (const auto& [name, value] :
         {std::pair{ServerPhoneKeys::Prefix, live.ServerPrefix},
          std::pair{ServerPhoneKeys::FullNumber, live.ServerFullNumber}})
        if (!value.isEmpty() || Reg.readString(SettingsKeys::Properties, name))
            store(name, orBlank(value));
}

// LiveServerPhone trims the four fields and keeps at most 3 characters of the prefix and 16 of the
// full number before they are formatted.
QString SettingsModel::dialledServerNumber() const {
    return GetDisplayNumber(LiveServerPhone(Live));
}

// Static, so it depends only on the values given. The gap checks run first, then the number
// checks, and the first failure in array order is returned.
std::optional<PropertyProblem> SettingsModel::Validate(const PropertyValues& v) {
    // The codes may be left empty (no forwarding code, no prefix), but not typed with a gap.
    // The prefix's two places leave no room for one today; it is checked all the same.
    const struct {
        const QString& text;
        PropertyProblem problem;
    } codes[] = {
        {v.FollowMeDialup,
         {PropertyProblem::FollowMeDialup, QStringLiteral("Enter Follow Me Dialup code"),
          QStringLiteral("Please enter the Follow Me Dialup code without gaps.")}},
        {v.FollowMeHangup,
         {PropertyProblem::FollowMeHangup, QStringLiteral("Enter Follow Me Hangup code"),
          QStringLiteral("Please enter the Follow Me Hangup code without gaps.")}},
        {v.ExternalLine,
         {PropertyProblem::ExternalLine, QStringLiteral("Enter External Line Prefix"),
          QStringLiteral("Please enter the External Line Prefix without gaps.")}},
    };
    for (const auto& code : codes)
        if (hasGap(code.text))
            return code.problem;

    const QString ip = QStringLiteral("Please enter your Nirvo server IP.");
    const QString ipShort = QStringLiteral("Please enter your Nirvo IP.");
    const struct {
        bool tested;
        const QString& text;
        PropertyProblem problem;
    } checks[] = {
        {v.LongDistance,
         v.ServerArea,
         {PropertyProblem::ServerArea, QStringLiteral("Please enter area code"),
          QStringLiteral("You have to enter an area code if you choose \"Long Distance "
                         "Call\".")}},
        {true,
         v.ServerNumber,
         {PropertyProblem::ServerNumber, QStringLiteral("Enter Server phone number"),
          QStringLiteral("Please enter your Nirvo server phone number.")}},
        {true,
         v.ServerIP[0],
         {PropertyProblem::ServerIP1, QStringLiteral("Enter Nirvo server IP"), ip}},
        {true,
         v.ServerIP[1],
         {PropertyProblem::ServerIP2, QStringLiteral("Enter Nirvo server IP"), ip}},
        {true,
         v.ServerIP[2],
         {PropertyProblem::ServerIP3, QStringLiteral("Enter Nirvo Server IP"), ipShort}},
        {true,
         v.ServerIP[3],
         {PropertyProblem::ServerIP4, QStringLiteral("Enter Nirvo Server IP"), ipShort}},
    };
    // An untested entry is skipped whatever it holds: with Long Distance off the area text is not
    // checked at all.
    for (const auto& check : checks)
        if (check.tested && !readsAsNumber(check.text))
            return check.problem;
    return std::nullopt;
}

// The new values are built in a copy of the live settings and stored one by one; a failed write is
// logged and the rest go on.
void SettingsModel::Save(const PropertyValues& v) {
    openProperties();
    // The copy matters: the test on the area code and number further down compares what was typed
    // with the live values as they were before this save.
    LiveSettings next = Live;

    store(QStringLiteral("SMTP"), v.SMTP);
    next.SMTP = v.SMTP;
    // The same words the loader reads back, so a saved value never gets rewritten with a default
    // on the next start.
    store(QStringLiteral("Ring"), v.Ring ? QStringLiteral("RING") : QStringLiteral("NO"));
    next.Ring = v.Ring;
    store(QStringLiteral("RingType"), v.RingType);
    next.RingType = v.RingType;
    if (!Reg.writeInteger(SettingsKeys::Properties, QStringLiteral("Notify"), quint32(v.Notify)))
        WriteLog(QStringLiteral("Cannot store the setting Notify."));
    next.Notify = v.Notify;
    store(QStringLiteral("Ontop"),
          v.Ontop ? QStringLiteral("STAYONTOP") : QStringLiteral("NORMAL"));
    next.Ontop = v.Ontop;
    store(QStringLiteral("Remove"), v.Remove ? QStringLiteral("REMOVE") : QStringLiteral("NO"));
    next.Remove = v.Remove;
    // The loader reads anything but "NO" as on, so "QUIET" only has to differ from it.
    store(QuietWithoutSpeechValue,
          v.QuietWithoutSpeech ? QStringLiteral("QUIET") : QStringLiteral("NO"));
    next.QuietWithoutSpeech = v.QuietWithoutSpeech;

    // An empty list writes nothing; a list with nothing chosen saves its first entry.
    auto choose = [this](const QStringList& list, int chosen, int& index, const QString& name,
                         QString& live) {
        if (list.isEmpty())
            return;
        // Example: nothing chosen (-1) or an index past the end with the list {"A", "B"} gives
        // index 0, and "A" is stored and made live.
        index = chosen >= 0 && chosen < list.size() ? chosen : 0;
        store(name, list[index]);
        live = list[index];
    };
    choose(Connections, v.ConnectionIndex, ConnectionIndex, QStringLiteral("Connection"),
           next.Connection);
    choose(Devices, v.DeviceIndex, DeviceIndex, QStringLiteral("Device"), next.Device);

    next.Follow_Me_Dialup = v.FollowMeDialup.trimmed();
    store(QStringLiteral("Follow_Me_Dialup"), next.Follow_Me_Dialup);
    next.Follow_Me_Hangup = v.FollowMeHangup.trimmed();
    store(QStringLiteral("Follow_Me_Hangup"), next.Follow_Me_Hangup);
    next.External_Line_Dialup = v.ExternalLine.trimmed();
    store(QStringLiteral("External_Line_Dialup"), orBlank(next.External_Line_Dialup));

    const QString area = v.ServerArea.trimmed();
    // A local call stores a blank area, while the original area code only changes for a non-empty
    // area, so unticking Long Distance keeps the last area for the next tick.
    store(QStringLiteral("Server_Area_Code"), orBlank(area));
    if (!area.isEmpty())
        store(OriginalAreaCode, area);
    next.ServerNumber = v.ServerNumber.trimmed();
    store(QStringLiteral("Server_Number"), next.ServerNumber);
    next.ServerAreaCode = area;
    // The tick decides, not the area text; Validate required a numeric area whenever it is ticked.
    LongDistance = v.LongDistance;
    // The server's prefix and full number stay only with the area code and number they came
    // with; a number the user typed is dialled as typed.
    if (area.isEmpty() || area != Live.ServerAreaCode || next.ServerNumber != Live.ServerNumber) {
        next.ServerPrefix.clear();
        next.ServerFullNumber.clear();
    }
    storeServerExtras(next);

    QStringList parts;
    for (int i = 0; i < 4; ++i) {
        parts << v.ServerIP[size_t(i)].trimmed();
        store(QStringLiteral("Server_IP%1").arg(i + 1), parts.last());
    }
    next.ServerAddress = parts.join(QLatin1Char('.'));

    // Live is replaced only after every value is stored, so listeners of settingsChanged see the
    // whole new set.
    Live = next;
    Q_EMIT settingsChanged();
}

// The user's own area code is compared as exact text: "416 " and "416" differ, so that case counts
// as long distance.
void SettingsModel::ApplyServerPhone(const Phone_Number_Type& phone) {
    const QString own = Reg.readString(SettingsKeys::User, QStringLiteral("Internet_Area_Code"))
                            .value_or(QString());
    openProperties();
    // The number goes to the dialog's field at once, before the call is decided local or long
    // distance.
    store(QStringLiteral("Server_Number"), phone.LocalNumber);
    Q_EMIT serverNumberApplied(phone.LocalNumber);
    // Stored even when the server gave no area code, unlike Save and SetServerAreaCode.
    store(OriginalAreaCode, phone.AreaCode);
    // An empty area code cannot be dialled before the number, so it is a local call whatever
    // the user's own code is.
    LongDistance = !phone.AreaCode.trimmed().isEmpty() && phone.AreaCode != own;
    if (LongDistance) {
        // The record whole: its prefix or full number is what reaches the server from here.
        store(QStringLiteral("Server_Area_Code"), phone.AreaCode);
        Live.ServerAreaCode = phone.AreaCode;
        Live.ServerPrefix = phone.Prefix;
        Live.ServerFullNumber = phone.FullNumber;
    } else {
        store(QStringLiteral("Server_Area_Code"), QStringLiteral(" "));
        Live.ServerAreaCode.clear();
        Live.ServerPrefix.clear();
        Live.ServerFullNumber.clear();
    }
    Live.ServerNumber = phone.LocalNumber;
    // Written after Live is updated, so for a local call any stored prefix or full number becomes
    // a blank.
    storeServerExtras(Live);
    // Emitted in this order: ticking the box first refills the area from the original code stored
    // above, then the area is set, and settingsChanged refreshes the dialled number last.
    Q_EMIT longDistanceApplied(LongDistance, Live.ServerAreaCode);
    Q_EMIT settingsChanged();
}

// The area is cut to 3 characters but not trimmed; it also replaces the original area code only
// when it is not empty.
void SettingsModel::SetServerAreaCode(const QString& given) {
    const QString area = given.left(3);
    openProperties();
    LongDistance = !area.isEmpty();
    if (LongDistance)
        store(OriginalAreaCode, area);
    Q_EMIT longDistanceApplied(LongDistance, area);
    // Example: "416" given while the live area is "416" keeps the prefix and full number; any
    // other area clears them, in the store too.
    if (area != Live.ServerAreaCode) {
        Live.ServerPrefix.clear();
        Live.ServerFullNumber.clear();
        storeServerExtras(Live);
    }
    Live.ServerAreaCode = area;
    // The number is read back from the store, trimmed, so the live number matches what was last
    // stored.
    Live.ServerNumber = Reg.readString(SettingsKeys::Properties, QStringLiteral("Server_Number"))
                            .value_or(QString())
                            .trimmed();
    Q_EMIT settingsChanged();
}
