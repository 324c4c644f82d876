// The settings model without windows: the checks OK runs, the save, and the server's news about
// its telephone number.
#include "settings/SettingsModel.h"
#include "line/dialer/FakePortProber.h"
#include "platform/dialup/FakeDialupDirectory.h"
#include "platform/registry/MemoryRegistry.h"
#include "server/records/PhoneNumber.h"
#include "settings/ConfigFile.h"
#include "settings/ServerPhone.h"
#include "settings/SettingsKeys.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// Properties is the only key whose writes RecordingRegistry records.
const QString Props = SettingsKeys::Properties;

// Remembers every value written to the Properties key, in order.
class RecordingRegistry : public MemoryRegistry {
public:
    QStringList written; // "Name=value"
    // The write is recorded before the base class runs, so a refused write still shows up in the
    // record.
    bool writeString(const QString& key, const QString& name, const QString& value) override {
        if (key == Props)
            written << name + QLatin1Char('=') + value;
        return MemoryRegistry::writeString(key, name, value);
    }
    // Integers are recorded as decimal text, so an integer write such as Notify=2 looks the same
    // as a string write.
    bool writeInteger(const QString& key, const QString& name, quint32 value) override {
        if (key == Props)
            written << name + QLatin1Char('=') + QString::number(value);
        return MemoryRegistry::writeInteger(key, name, value);
    }
};

// Each test gets a fresh registry with two dial-up entries and Comport 2 stored, so a port is
// already known when the model loads.
class SettingsModelTest : public ::testing::Test {
protected:
    SettingsModelTest() {
        Dialup.entries = {QStringLiteral("Home ISP"), QStringLiteral("Work ISP")};
        Reg.openKey(SettingsKeys::Comport, true);
        Reg.writeInteger(SettingsKeys::Comport, QStringLiteral("Comport"), 2);
    }
    // The writes made during loading are dropped, so Reg.written holds only what the test causes
    // afterwards.
    void load() {
        ASSERT_TRUE(Model.LoadSettings());
        Reg.written.clear();
    }
    // <missing> stands in for an absent value, so tests can check for absence with a plain string
    // comparison.
    QString stored(const char* name) const {
        return Reg.readString(Props, QLatin1String(name)).value_or(QStringLiteral("<missing>"));
    }
    // Stores the user's own area code under the User key; the area code the server sends is
    // compared against it.
    void setOwnAreaCode(const QString& area) {
        Reg.openKey(SettingsKeys::User, true);
        Reg.writeString(SettingsKeys::User, QStringLiteral("Internet_Area_Code"), area);
    }

    TempProgramFolder Folder;
    RecordingRegistry Reg;
    FakeMessenger Messenger;
    IniConfigFile Config;
    FakeDialupDirectory Dialup;
    FakePortProber Prober;
    // Declared last, so that every member it takes by reference is already constructed when it is
    // built.
    SettingsModel Model{Reg, Messenger, Config, Dialup, Prober};
};

// A set of values that passes Validate: long distance with an area code, a number and four address
// parts. The blanks after 04 and 10 show that blanks around a value are accepted.
PropertyValues valid() {
    PropertyValues v;
    v.LongDistance = true;
    v.ServerArea = QStringLiteral("04 ");
    v.ServerNumber = QStringLiteral("5551234");
    v.ServerIP = {QStringLiteral("10 "), QStringLiteral("1"), QStringLiteral("2"),
                  QStringLiteral("3")};
    return v;
}

TEST(SettingsValidation, FirstFieldNotANumberStopsOkWithItsOwnBox) {
    const QString areaText =
        QStringLiteral("You have to enter an area code if you choose \"Long Distance Call\".");
    const QString ipText = QStringLiteral("Please enter your Nirvo server IP.");
    // The third and fourth address parts use this shorter text and a capital S in the caption,
    // unlike the first two.
    const QString ipShortText = QStringLiteral("Please enter your Nirvo IP.");
    // An empty field means Validate must find no problem; otherwise caption and text are the box
    // it must report.
    struct Case {
        const char* what;
        std::function<void(PropertyValues&)> change;
        std::optional<PropertyProblem::Field> field;
        const char* caption;
        QString text;
    } cases[] = {
        {"all numbers", [](PropertyValues&) {}, std::nullopt, "", {}},
        {"everything empty: the area comes first",
         [](PropertyValues& v) {
             // LongDistance stays true here, so with every field blank the area code is the first
             // field reported.
             v.ServerArea = v.ServerNumber = QStringLiteral("   ");
             v.ServerIP = {};
         },
         PropertyProblem::ServerArea, "Please enter area code", areaText},
        {"no area needed for a local call",
         [](PropertyValues& v) {
             // A local call needs no area code, so an empty one passes.
             v.LongDistance = false;
             v.ServerArea.clear();
         },
         std::nullopt,
         "",
         {}},
        {"local call: the number is next",
         [](PropertyValues& v) {
             // With the area code not needed, the blank number is reported ahead of the empty
             // first address part.
             v.LongDistance = false;
             v.ServerArea.clear();
             v.ServerNumber = QStringLiteral("       ");
             v.ServerIP[0].clear();
         },
         PropertyProblem::ServerNumber, "Enter Server phone number",
         QStringLiteral("Please enter your Nirvo server phone number.")},
        {"a blank inside a number",
         [](PropertyValues& v) { v.ServerNumber = QStringLiteral("555 1234"); },
         PropertyProblem::ServerNumber, "Enter Server phone number",
         QStringLiteral("Please enter your Nirvo server phone number.")},
        {"codes with blanks only around them, or none",
         [](PropertyValues& v) {
             // Codes may have blanks around them, and the outside-line prefix may consist of
             // blanks alone.
             v.FollowMeDialup = QStringLiteral(" 72");
             v.FollowMeHangup = QStringLiteral("73 ");
             v.ExternalLine = QStringLiteral("  ");
         },
         std::nullopt,
         "",
         {}},
        {"a gap in the forwarding code, before the server's fields",
         [](PropertyValues& v) {
             // The Follow Me Dialup code is checked before the server's fields, so its gap is
             // reported even though the number is empty.
             v.FollowMeDialup = QStringLiteral("7 2");
             v.ServerNumber.clear();
         },
         PropertyProblem::FollowMeDialup, "Enter Follow Me Dialup code",
         QStringLiteral("Please enter the Follow Me Dialup code without gaps.")},
        {"a gap in the cancelling code",
         [](PropertyValues& v) { v.FollowMeHangup = QStringLiteral(" 7 3"); },
         PropertyProblem::FollowMeHangup, "Enter Follow Me Hangup code",
         QStringLiteral("Please enter the Follow Me Hangup code without gaps.")},
        {"a gap in the outside-line prefix",
         [](PropertyValues& v) { v.ExternalLine = QStringLiteral("0 9"); },
         PropertyProblem::ExternalLine, "Enter External Line Prefix",
         QStringLiteral("Please enter the External Line Prefix without gaps.")},
        {"first IP part", [](PropertyValues& v) { v.ServerIP[0] = QStringLiteral(" "); },
         PropertyProblem::ServerIP1, "Enter Nirvo server IP", ipText},
        {"second IP part", [](PropertyValues& v) { v.ServerIP[1] = QStringLiteral("x"); },
         PropertyProblem::ServerIP2, "Enter Nirvo server IP", ipText},
        {"third IP part", [](PropertyValues& v) { v.ServerIP[2].clear(); },
         PropertyProblem::ServerIP3, "Enter Nirvo Server IP", ipShortText},
        {"fourth IP part", [](PropertyValues& v) { v.ServerIP[3].clear(); },
         PropertyProblem::ServerIP4, "Enter Nirvo Server IP", ipShortText},
    };
    // Each case starts from valid() and changes only its own fields, so any problem found comes
    // from that change.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PropertyValues v = valid();
        c.change(v);
        const auto problem = SettingsModel::Validate(v);
        // Stops the case when a problem appears where none is expected, or the reverse, before
        // *c.field is read.
        ASSERT_EQ(problem.has_value(), c.field.has_value());
        if (!problem)
            continue;
        EXPECT_EQ(problem->field, *c.field);
        EXPECT_EQ(problem->caption, QLatin1String(c.caption));
        EXPECT_EQ(problem->text, c.text);
    }
}

TEST_F(SettingsModelTest, SaveStoresEveryValueInOrderAndReplacesTheLiveSettings) {
    load();
    QSignalSpy changed(&Model, &SettingsModel::settingsChanged);
    PropertyValues v = valid();
    v.SMTP = QStringLiteral("mail.example.com");
    v.Ring = false;
    v.RingType = QStringLiteral("Chime.wav");
    v.Notify = 2;
    v.Ontop = true;
    v.Remove = true;
    // Index 1 picks Work ISP from the two entries.
    v.ConnectionIndex = 1;
    // Blanks around the codes are trimmed on save, so 72, 73 and 9 are written.
    v.FollowMeDialup = QStringLiteral(" 72");
    v.FollowMeHangup = QStringLiteral("73 ");
    v.ExternalLine = QStringLiteral(" 9");
    Model.Save(v);

    // Writes are recorded in the order Save makes them; Quiet_Without_Speech is written as QUIET
    // because valid() leaves it on, and Server_Original_AreaCode takes the new area code 04.
    EXPECT_EQ(Reg.written,
              QStringList({"SMTP=mail.example.com", "Ring=NO", "RingType=Chime.wav", "Notify=2",
                           "Ontop=STAYONTOP", "Remove=REMOVE", "Quiet_Without_Speech=QUIET",
                           "Connection=Work ISP", "Follow_Me_Dialup=72", "Follow_Me_Hangup=73",
                           "External_Line_Dialup=9", "Server_Area_Code=04",
                           "Server_Original_AreaCode=04", "Server_Number=5551234", "Server_IP1=10",
                           "Server_IP2=1", "Server_IP3=2", "Server_IP4=3"}))
        << "no devices: Device is not written";
    const LiveSettings& live = Model.settings();
    EXPECT_EQ(live.SMTP, QStringLiteral("mail.example.com"));
    EXPECT_FALSE(live.Ring);
    EXPECT_EQ(live.RingType, QStringLiteral("Chime.wav"));
    EXPECT_EQ(live.Notify, 2);
    EXPECT_TRUE(live.Ontop);
    EXPECT_TRUE(live.Remove);
    EXPECT_EQ(live.Connection, QStringLiteral("Work ISP"));
    EXPECT_EQ(live.Follow_Me_Dialup, QStringLiteral("72"));
    EXPECT_EQ(live.Follow_Me_Hangup, QStringLiteral("73"));
    EXPECT_EQ(live.External_Line_Dialup, QStringLiteral("9"));
    EXPECT_EQ(live.ServerAreaCode, QStringLiteral("04"));
    EXPECT_EQ(live.ServerNumber, QStringLiteral("5551234"));
    // The four address parts, trimmed, are joined as 10.1.2.3.
    EXPECT_EQ(live.ServerAddress, QStringLiteral("10.1.2.3"));
    EXPECT_TRUE(Model.longDistance());
    // One save emits settingsChanged exactly once.
    EXPECT_EQ(changed.count(), 1);
}

// Ours: on unless the user turned it off, and not written before the user chooses.
TEST_F(SettingsModelTest, QuietWithoutSpeechIsOnUntilTurnedOff) {
    load();
    EXPECT_TRUE(Model.settings().QuietWithoutSpeech);
    // Loading does not write the default, so the value stays absent from the registry.
    EXPECT_EQ(stored("Quiet_Without_Speech"), QStringLiteral("<missing>"));
    PropertyValues v = valid();
    v.QuietWithoutSpeech = false;
    Model.Save(v);
    // Turned off, it is stored as NO and stays off after a reload.
    EXPECT_EQ(stored("Quiet_Without_Speech"), QStringLiteral("NO"));
    EXPECT_FALSE(Model.settings().QuietWithoutSpeech);
    load();
    EXPECT_FALSE(Model.settings().QuietWithoutSpeech);
    // Turning it back on and saving again must also survive a reload.
    v.QuietWithoutSpeech = true;
    Model.Save(v);
    load();
    EXPECT_TRUE(Model.settings().QuietWithoutSpeech);
}

TEST_F(SettingsModelTest, SaveWritesABlankForAnEmptyPrefixAndAreaAndKeepsTheOriginalArea) {
    Reg.openKey(Props, true);
    // An earlier original area code of 08 is stored before the load.
    Reg.writeString(Props, QStringLiteral("Server_Original_AreaCode"), QStringLiteral("08"));
    load();
    PropertyValues v = valid();
    v.LongDistance = false;
    v.ServerArea = QStringLiteral("   ");
    v.ExternalLine = QStringLiteral("  ");
    v.Ring = true;
    v.Ontop = false;
    v.Remove = false;
    v.ConnectionIndex = -1; // nothing chosen in a list that has entries
    Model.Save(v);

    EXPECT_EQ(stored("Ring"), QStringLiteral("RING"));
    EXPECT_EQ(stored("Ontop"), QStringLiteral("NORMAL"));
    EXPECT_EQ(stored("Remove"), QStringLiteral("NO"));
    // A prefix and an area code made only of blanks are stored as a single blank, while the live
    // values are empty.
    EXPECT_EQ(stored("External_Line_Dialup"), QStringLiteral(" "));
    EXPECT_EQ(stored("Server_Area_Code"), QStringLiteral(" "));
    // An empty area code leaves the original untouched: 08 stays, and no write to it is recorded.
    EXPECT_EQ(stored("Server_Original_AreaCode"), QStringLiteral("08"));
    EXPECT_FALSE(Reg.written.join(QLatin1Char('|')).contains(QLatin1String("Original")));
    // Index -1 in a list that has entries falls back to the first entry, Home ISP, at index 0.
    EXPECT_EQ(stored("Connection"), QStringLiteral("Home ISP"));
    EXPECT_EQ(Model.connectionIndex(), 0);
    EXPECT_TRUE(Model.settings().External_Line_Dialup.isEmpty());
    EXPECT_TRUE(Model.settings().ServerAreaCode.isEmpty());
    EXPECT_FALSE(Model.longDistance());
}

TEST_F(SettingsModelTest, ServerPhoneIsLocalOnlyInTheUsersOwnAreaCode) {
    struct Case {
        const char* what;
        std::optional<QString> own; // the user's Internet_Area_Code; nothing: not registered
        QString area;
        bool longDistance;
        QString storedArea;
    } cases[] = {
        {"another area code", QStringLiteral("03"), QStringLiteral("04"), true, "04"},
        {"the user's own", QStringLiteral("03"), QStringLiteral("03"), false, " "},
        {"not registered", std::nullopt, QStringLiteral("03"), true, "03"},
        {"no area code from the server", QStringLiteral("03"), QString(), false, " "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The User key is deleted on every round so the previous case's own area code does not
        // carry over.
        Reg.deleteKey(SettingsKeys::User);
        if (c.own)
            setOwnAreaCode(*c.own);
        // load() clears the recorded writes, and the spies are created after it, so they count
        // only the ApplyServerPhone call.
        load();
        QSignalSpy longDistance(&Model, &SettingsModel::longDistanceApplied);
        QSignalSpy number(&Model, &SettingsModel::serverNumberApplied);
        QSignalSpy changed(&Model, &SettingsModel::settingsChanged);

        Model.ApplyServerPhone(Phone_Number_Type(c.area, QStringLiteral("7654321")));

        EXPECT_EQ(stored("Server_Number"), QStringLiteral("7654321"));
        EXPECT_EQ(stored("Server_Original_AreaCode"), c.area) << "stored in either case";
        // The area code goes into Server_Area_Code only for a long-distance call; in the user's
        // own area, or with no area at all, a blank is stored.
        EXPECT_EQ(stored("Server_Area_Code"), c.storedArea);
        EXPECT_EQ(Model.longDistance(), c.longDistance);
        EXPECT_EQ(Model.settings().ServerAreaCode, c.longDistance ? c.area : QString());
        EXPECT_EQ(Model.settings().ServerNumber, QStringLiteral("7654321"));
        // longDistanceApplied carries the long-distance flag and the area code, which is empty for
        // a local call.
        ASSERT_EQ(longDistance.count(), 1);
        EXPECT_EQ(longDistance[0][0].toBool(), c.longDistance);
        EXPECT_EQ(longDistance[0][1].toString(), c.longDistance ? c.area : QString());
        ASSERT_EQ(number.count(), 1);
        EXPECT_EQ(number[0][0].toString(), QStringLiteral("7654321"));
        EXPECT_EQ(changed.count(), 1);
    }
}

// A long-distance number from the server is dialled as the server gave it, also after a restart,
// until the user types another one.
TEST_F(SettingsModelTest, LongDistanceServerNumberIsDialledWholeUntilTheUserChangesIt) {
    // Builds a server record for the number 5550100 with the given area code, dialling prefix and
    // full number.
    auto record = [](const char* area, const char* prefix, const char* full) {
        Phone_Number_Type p(QLatin1String(area), QStringLiteral("5550100"));
        p.Prefix = QLatin1String(prefix);
        p.FullNumber = QLatin1String(full);
        return p;
    };
    // A full number is dialled as it stands. Otherwise a prefix is put before the area code and
    // number: 00 + 15 + 5550100 gives 00155550100. Without either, area code and number are
    // joined: 04 + 5550100. In the user's own area, 03, only 5550100 is dialled.
    struct Case {
        const char* what;
        Phone_Number_Type phone;
        QString dialled;
    } cases[] = {
        {"full number", record("04", "", "0015550100"), QStringLiteral("0015550100")},
        {"prefix", record("15", "00", ""), QStringLiteral("00155550100")},
        {"neither", record("04", "", ""), QStringLiteral("045550100")},
        {"own area: a local call", record("03", "00", "0015550100"), QStringLiteral("5550100")},
    };
    // The user's own area code is 03, so only the last case is a local call.
    setOwnAreaCode(QStringLiteral("03"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        load();
        Model.ApplyServerPhone(c.phone);
        EXPECT_EQ(GetDisplayNumber(LiveServerPhone(Model.settings())), c.dialled);
        EXPECT_EQ(Model.dialledServerNumber(), c.dialled);

        // A second model over the same registry and file stands in for a restart, and it must dial
        // the same number.
        SettingsModel restarted{Reg, Messenger, Config, Dialup, Prober};
        ASSERT_TRUE(restarted.LoadSettings());
        EXPECT_EQ(restarted.dialledServerNumber(), c.dialled) << "after a restart";

        // OK with the same area code and number keeps it; another number is dialled as typed.
        PropertyValues v = valid();
        // Fills the form as it would look after ApplyServerPhone: long distance only while an area
        // code is live.
        v.LongDistance = !Model.settings().ServerAreaCode.isEmpty();
        v.ServerArea = Model.settings().ServerAreaCode;
        v.ServerNumber = QStringLiteral("5550100");
        Model.Save(v);
        // The same area code and number keep the server's dialled form.
        EXPECT_EQ(Model.dialledServerNumber(), c.dialled);
        v.ServerNumber = QStringLiteral("5551234");
        Model.Save(v);
        // A different number is dialled as the area code plus the number, for example 04 +
        // 5551234, and this holds after a restart as well.
        EXPECT_EQ(Model.dialledServerNumber(), v.ServerArea + QStringLiteral("5551234"));
        SettingsModel again{Reg, Messenger, Config, Dialup, Prober};
        ASSERT_TRUE(again.LoadSettings());
        EXPECT_EQ(again.dialledServerNumber(), v.ServerArea + QStringLiteral("5551234"));
    }
}

TEST_F(SettingsModelTest, SetServerAreaCodeTicksWithAnAreaAndLeavesTheStoredAreaForOk) {
    Reg.openKey(Props, true);
    // The number is stored with blanks around it, the area code as a blank and the original area
    // code as 09.
    Reg.writeString(Props, QStringLiteral("Server_Number"), QStringLiteral(" 5550000 "));
    Reg.writeString(Props, QStringLiteral("Server_Area_Code"), QStringLiteral(" "));
    Reg.writeString(Props, QStringLiteral("Server_Original_AreaCode"), QStringLiteral("09"));
    load();
    QSignalSpy longDistance(&Model, &SettingsModel::longDistanceApplied);

    // From 0312 the call keeps 031, stores it as the original area code and becomes long distance
    // at once; the live number is trimmed to 5550000.
    Model.SetServerAreaCode(QStringLiteral("0312"));
    EXPECT_EQ(stored("Server_Original_AreaCode"), QStringLiteral("031"));
    EXPECT_EQ(stored("Server_Area_Code"), QStringLiteral(" ")) << "written at the next OK";
    EXPECT_TRUE(Model.longDistance());
    EXPECT_EQ(Model.settings().ServerAreaCode, QStringLiteral("031"));
    EXPECT_EQ(Model.settings().ServerNumber, QStringLiteral("5550000"));

    // An empty area code makes the call local but leaves the stored original as it was.
    Model.SetServerAreaCode(QString());
    EXPECT_EQ(stored("Server_Original_AreaCode"), QStringLiteral("031")) << "left as it was";
    EXPECT_FALSE(Model.longDistance());
    EXPECT_TRUE(Model.settings().ServerAreaCode.isEmpty());
    EXPECT_EQ(Model.settings().ServerNumber, QStringLiteral("5550000"));
    // Across both calls the only write recorded is the original area code.
    EXPECT_EQ(Reg.written, QStringList{QStringLiteral("Server_Original_AreaCode=031")});

    // Each call emits longDistanceApplied once, with the flag and the area code.
    ASSERT_EQ(longDistance.count(), 2);
    EXPECT_TRUE(longDistance[0][0].toBool());
    EXPECT_EQ(longDistance[0][1].toString(), QStringLiteral("031"));
    EXPECT_FALSE(longDistance[1][0].toBool());
}

} // namespace
