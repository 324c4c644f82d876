/*
 * Tests the Properties dialog TPropForm, which sits over a SettingsModel with an in-memory
 * registry and fake messenger, dial-up directory and port prober. Model.LoadSettings fills the
 * form's controls. OK checks the fields, saves through the model and hides the form. Cancel and
 * close only hide it. The tests find controls by object name through findChild, or through the
 * form's public members. PropDialog gives each test a form that is already loaded, with a fake
 * ring player plugged in and the message list emptied.
 */
#include "settings/forms/TPropForm.h"
#include "line/dialer/FakePortProber.h"
#include "platform/dialup/FakeDialupDirectory.h"
#include "platform/dialup/LinuxDialupDirectory.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "server/records/PhoneNumber.h"
#include "settings/ConfigFile.h"
#include "settings/SettingsKeys.h"
#include "settings/SettingsModel.h"
#include "support/FakeMessenger.h"
#include "support/TempProgramFolder.h"
#include "ui/TImageButton.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {
class TPropFormTest : public ::testing::Test {
protected:
    // These two connections and two devices are what the dialog's lists show. The stored
    // connection name is matched against them.
    TPropFormTest() {
        Dialup.entries = {QStringLiteral("Home ISP"), QStringLiteral("Work ISP")};
        Dialup.devices = {QStringLiteral("COM2"), QStringLiteral("COM3")};
    }
    // Returns nullptr when there is no child with that object name or when it is not a T, so
    // callers check with ASSERT before using the result.
    template <typename T> T* control(const char* name) {
        return Form.findChild<T*>(QString::fromLatin1(name));
    }

    // Members are built in declaration order, so Model and Form must stay declared after every
    // collaborator they take by reference.
    TempProgramFolder Folder;
    MemoryRegistry Reg;
    FakeMessenger Messenger;
    FakeDialupDirectory Dialup;
    FakePortProber Prober;
    IniConfigFile Config;
    SettingsModel Model{Reg, Messenger, Config, Dialup, Prober};
    TPropForm Form{Model, Messenger};
};
} // namespace

// With "Work ISP" stored, row 1 of the connection list is selected. No device is stored, so row 0
// and its COM2 are used, and no comport is stored, so the prober is asked exactly once. The ring
// list has the ring files plus Random, with Random last at index 3.
TEST_F(TPropFormTest, LoadFillsTheControlsAndKeepsTheDialogHidden) {
    Reg.openKey(SettingsKeys::Properties, true);
    Reg.writeString(SettingsKeys::Properties, QStringLiteral("Connection"),
                    QStringLiteral("Work ISP"));
    Reg.writeString(SettingsKeys::Properties, QStringLiteral("Server_Area_Code"),
                    QStringLiteral("03"));
    Reg.writeString(SettingsKeys::Properties, QStringLiteral("RingType"),
                    QStringLiteral("Chime.wav"));

    ASSERT_TRUE(Model.LoadSettings());
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Properties"));

    auto* rings = control<QComboBox>("RingTypeBox");
    ASSERT_TRUE(rings);
    ASSERT_EQ(rings->count(), 4);
    EXPECT_EQ(rings->itemText(0), QStringLiteral("Beeper.wav"));
    EXPECT_EQ(rings->itemText(3), QStringLiteral("Random"));
    EXPECT_EQ(rings->currentText(), QStringLiteral("Chime.wav"));

    auto* connections = control<QListWidget>("ConnectionList");
    ASSERT_TRUE(connections);
    EXPECT_EQ(connections->count(), 2);
    EXPECT_EQ(connections->currentRow(), 1);
    EXPECT_EQ(Form.connectionEntries(), Dialup.entries);
    EXPECT_EQ(Form.connectionIndex(), 1);

    auto* devices = control<QListWidget>("DevicesList");
    ASSERT_TRUE(devices);
    EXPECT_EQ(devices->count(), 2);
    EXPECT_EQ(devices->currentRow(), 0);

    auto* longCall = control<QCheckBox>("LongCallCheck");
    ASSERT_TRUE(longCall);
    EXPECT_EQ(longCall->text(), QStringLiteral("Long Distance Call"));
    EXPECT_TRUE(longCall->isChecked());

    EXPECT_EQ(Model.settings().Connection, QStringLiteral("Work ISP"));
    EXPECT_EQ(Model.settings().Device, QStringLiteral("COM2"));
    EXPECT_EQ(Model.settings().ServerAreaCode, QStringLiteral("03"));
    EXPECT_EQ(Model.settings().ServerAddress, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Prober.calls, 1);
}

// A stored connection that no longer exists gives index -1 and no selection, and the setting
// becomes empty. In this setup the long-distance box stays clear.
TEST_F(TPropFormTest, StoredConnectionThatIsGoneSelectsNothing) {
    Reg.openKey(SettingsKeys::Properties, true);
    Reg.writeString(SettingsKeys::Properties, QStringLiteral("Connection"),
                    QStringLiteral("Old ISP"));
    ASSERT_TRUE(Model.LoadSettings());
    EXPECT_EQ(Form.connectionIndex(), -1);
    EXPECT_TRUE(control<QListWidget>("ConnectionList")->selectedItems().isEmpty());
    EXPECT_TRUE(Model.settings().Connection.isEmpty());
    EXPECT_FALSE(control<QCheckBox>("LongCallCheck")->isChecked());
}

// Removing Nirvo.ini from the temporary program folder makes LoadSettings return false after
// exactly one message.
TEST_F(TPropFormTest, MissingConfigurationFileMeansEndTheProgram) {
    QFile::remove(Folder.dat(QStringLiteral("Nirvo.ini")));
    EXPECT_FALSE(Model.LoadSettings());
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Configuration File wasn't found!"));
}

// Built as the program builds it: the real configuration file and dial-up directory. The port is
// already stored, so the probe is not asked.
TEST(TPropFormDefaults, LoadsWithTheRealCollaborators) {
    // No Properties values are stored, so Follow_Me_Dialup comes from the configuration file in
    // the temporary folder. The stored comport 4 is used as it stands, and the prober is not
    // called.
    TempProgramFolder folder;
    MemoryRegistry reg;
    reg.openKey(SettingsKeys::Comport, true);
    reg.writeInteger(SettingsKeys::Comport, QStringLiteral("Comport"), 4);
    FakeMessenger messenger;
    IniConfigFile config;
    LinuxDialupDirectory dialup;
    FakePortProber prober;
    SettingsModel model(reg, messenger, config, dialup, prober);
    TPropForm form(model, messenger);
    ASSERT_TRUE(model.LoadSettings());
    EXPECT_TRUE(messenger.shown.isEmpty());
    EXPECT_EQ(model.settings().Follow_Me_Dialup, QStringLiteral("72"));
    EXPECT_EQ(model.settings().Comport, 4);
    EXPECT_EQ(prober.calls, 0);
}

namespace {

// A loaded dialog on a registry that already holds every value, as on any start after the first.
class PropDialog : public TPropFormTest {
protected:
    // The ring player must be set before loading so that Play uses the fake. Messages from loading
    // are cleared, so each test counts only its own.
    void SetUp() override {
        Reg.openKey(SettingsKeys::Properties, true);
        Reg.openKey(SettingsKeys::Comport, true);
        Reg.writeInteger(SettingsKeys::Comport, QStringLiteral("Comport"), 2);
        Form.setRingPlayer(&Player);
        ASSERT_TRUE(Model.LoadSettings());
        Messenger.shown.clear();
    }
    // "<missing>" marks a value that is absent, which keeps it apart from a value stored as an
    // empty string.
    QString stored(const char* name) const {
        return Reg.readString(SettingsKeys::Properties, QLatin1String(name))
            .value_or(QStringLiteral("<missing>"));
    }
    QLineEdit* field(const char* name) { return control<QLineEdit>(name); }
    // The ring list is chosen from, not typed in; a ring it lacks is one stored earlier whose file
    // has gone, which the list shows as an entry of its own.
    void chooseRing(const QString& ring) {
        // An unknown ring is appended so that it can be selected. findText is then called again
        // because the appended item's index is not known.
        if (Form.RingTypeBox->findText(ring) < 0)
            Form.RingTypeBox->addItem(ring);
        Form.RingTypeBox->setCurrentIndex(Form.RingTypeBox->findText(ring));
    }
    // isVisibleTo(&Form) asks whether a panel would show within the form, so this works while the
    // form itself is hidden. It returns the first such panel in the listed order, or nullptr if
    // none shows.
    QWidget* shownPanel() {
        for (QWidget* panel : {Form.RingPanel, Form.GeneralPanel, Form.ConnectionPanel,
                               Form.DevicesPanel, Form.ServerPanel, Form.AdvPanel})
            if (panel->isVisibleTo(&Form))
                return panel;
        return nullptr;
    }

    FakeSoundPlayer Player;
};

// Equal minimum and maximum sizes mean the window cannot be resized. All six pages share one size
// and one filled background colour, and every page toggle lies inside the window.
TEST_F(PropDialog, WindowPagesAndControlsCarryTheirCaptionsMasksHintsAndHelp) {
    EXPECT_EQ(Form.windowTitle(), QStringLiteral("Properties"));
    EXPECT_EQ(Form.size(), QSize(384, 248));
    EXPECT_EQ(Form.minimumSize(), Form.maximumSize());
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(Form.windowFlags() & Qt::WindowCloseButtonHint);
    for (const char* name : {"RingPanel", "GeneralPanel", "ConnectionPanel", "DevicesPanel",
                             "ServerPanel", "AdvPanel"}) {
        auto* panel = control<QWidget>(name);
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_EQ(panel->size(), QSize(383, 169)) << name;
        EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(255, 204, 102)) << name;
        EXPECT_TRUE(panel->autoFillBackground()) << name;
    }
    for (const char* name : {"RingToggle", "GeneralToggle", "ConnectionToggle", "DevicesToggle",
                             "ServerToggle", "AdvToggle"}) {
        auto* toggle = control<TImageButton>(name);
        ASSERT_NE(toggle, nullptr) << name;
        EXPECT_EQ(toggle->size(), QSize(65, 41)) << name;
        EXPECT_TRUE(Form.rect().contains(toggle->geometry())) << name;
    }
    for (const char* name : {"OkBtn", "ImageButton2"})
        EXPECT_NE(control<TImageButton>(name), nullptr) << name;

    // The texts of labels, boxes and buttons.
    const std::pair<const char*, const char*> texts[] = {
        {"RingCheck", "Ring When a Message Arrives"},
        {"QuietCheck", "No Ring or Notification for Messages Without Speech"},
        {"Label1", "Ring Type"},
        {"PlayBtn", "Play"},
        {"OnTopCheck", "Always On Top"},
        {"RemoveCheck", "Remove Messages in \"Deleted Items\" Folder on Exit"},
        {"ConnLbl", "Available Internet Connections:"},
        {"Label2", "Available Devices:"},
        {"Label5", "Follow Me Dialup:"},
        {"Label7", "Follow Me Hangup:"},
        {"Label8", "External Line Prefix:"},
        {"LongCallCheck", "Long Distance Call"},
        {"AreaLbl", "Server Area Code"},
        {"Label6", "Server Phone Number"},
        {"Label4", "Server IP Address:"},
        {"Label3", "SMTP Address"},
    };
    // Only labels and buttons supply a text here, so any other widget type yields an empty string
    // and fails the comparison.
    for (auto [name, text] : texts) {
        QWidget* w = control<QWidget>(name);
        ASSERT_NE(w, nullptr) << name;
        QString shown;
        if (auto* l = qobject_cast<QLabel*>(w))
            shown = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(w))
            shown = b->text();
        EXPECT_EQ(shown, QLatin1String(text)) << name;
    }
    auto* notify = control<QGroupBox>("NotifyRadio");
    ASSERT_NE(notify, nullptr);
    EXPECT_EQ(notify->title(), QStringLiteral(" New Message Notification  "));
    EXPECT_EQ(notify->toolTip(), QStringLiteral("Message Notification Option"));
    const auto choices = notify->findChildren<QRadioButton*>();
    ASSERT_EQ(choices.size(), 3);
    EXPECT_EQ(choices[0]->text(), QStringLiteral("Display Notification Message"));
    EXPECT_EQ(choices[1]->text(), QStringLiteral("Popup Nirvo Window"));
    EXPECT_EQ(choices[2]->text(), QStringLiteral("None"));
    EXPECT_EQ(control<QComboBox>("RingTypeBox")->toolTip(), QStringLiteral("Rings"));

    const std::pair<const char*, int> help[] = {
        {"RingCheck", 101},
        {"RingTypeBox", 102},
        {"NotifyRadio", 103},
        {"RemoveCheck", 104},
        {"OnTopCheck", 105},
        {"MaskEditDialup", 1020},
        {"MaskEditHangup", 1020},
        {"MaskEditExtLine", 1020},
        {"LongCallCheck", 1010},
        {"MaskEditServerArea", 1020},
        {"MaskEditServerNumber", 1030},
        {"MaskEditServerIP1", 1020},
        {"MaskEditServerIP4", 1020},
    };
    // The help context is read from the dynamic property "helpContext". A widget without it reads
    // as 0.
    for (auto [name, context] : help)
        EXPECT_EQ(control<QWidget>(name)->property("helpContext").toInt(), context) << name;

    // Masks: the digits a field takes and its length; a position not filled shows "_".
    const struct {
        const char* name;
        const char* mask;
        int length;
        const char* label;
    } masked[] = {
        {"MaskEditDialup", "000;_", 3, "Follow Me Dialup:"},
        {"MaskEditHangup", "000;_", 3, "Follow Me Hangup:"},
        {"MaskEditExtLine", "##;_", 2, "External Line Prefix:"},
        {"MaskEditServerArea", "99#;_", 3, "Server Area Code"},
        {"MaskEditServerNumber", "9999999;_", 7, "Server Phone Number"},
        {"MaskEditServerIP1", "99#;_", 3, "Server IP Address:"},
        {"MaskEditServerIP2", "99#;_", 3, nullptr},
        {"MaskEditServerIP3", "99#;_", 3, nullptr},
        {"MaskEditServerIP4", "99#;_", 3, nullptr},
    };
    for (const auto& m : masked) {
        QLineEdit* edit = field(m.name);
        ASSERT_NE(edit, nullptr) << m.name;
        EXPECT_EQ(edit->inputMask(), QLatin1String(m.mask)) << m.name;
        EXPECT_EQ(edit->maxLength(), m.length) << m.name;
        EXPECT_FALSE(edit->accessibleName().isEmpty()) << m.name;
        if (m.label) {
            EXPECT_EQ(edit->accessibleName(), QLatin1String(m.label)) << m.name;
        }
    }
    // Letters never get into a digit field.
    field("MaskEditServerNumber")->clear();
    // The mask rejects the "a", so of the five keys typed only the four digits land.
    QTest::keyClicks(field("MaskEditServerNumber"), QStringLiteral("55a51"));
    EXPECT_EQ(field("MaskEditServerNumber")->text().trimmed(), QStringLiteral("5551"));
}

// The toggles behave as one exclusive set: a click selects a page and clears the previous toggle,
// and clicking the selected toggle again changes nothing, so no page can be left without a toggle.
TEST_F(PropDialog, EachToggleShowsItsPageAndCannotBeClickedAgain) {
    EXPECT_EQ(shownPanel(), Form.RingPanel);
    EXPECT_TRUE(Form.RingToggle->isChecked());
    TImageButton* previous = Form.RingToggle;
    const std::pair<TImageButton*, QWidget*> pages[] = {
        {Form.ServerToggle, Form.ServerPanel},
        {Form.GeneralToggle, Form.GeneralPanel},
        {Form.ConnectionToggle, Form.ConnectionPanel},
        {Form.DevicesToggle, Form.DevicesPanel},
        {Form.AdvToggle, Form.AdvPanel},
        {Form.RingToggle, Form.RingPanel},
    };
    for (auto [toggle, panel] : pages) {
        SCOPED_TRACE(panel->objectName().toStdString());
        toggle->click();
        EXPECT_EQ(shownPanel(), panel);
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_FALSE(previous->isChecked());
        // A second click leaves the page and its pressed toggle as they are.
        toggle->click();
        EXPECT_EQ(shownPanel(), panel);
        EXPECT_TRUE(toggle->isChecked());
        previous = toggle;
    }
}

// Each toggle must be reported as a page tab named by its text, and the press action must switch
// pages just as a mouse click does. The ring list takes its accessible name from the "Ring Type"
// label.
TEST_F(PropDialog, AScreenReaderSeesPageTabsThatSwitchAndANamedRingList) {
    const std::pair<TImageButton*, QWidget*> pages[] = {
        {Form.GeneralToggle, Form.GeneralPanel},
        {Form.RingToggle, Form.RingPanel},
        {Form.AdvToggle, Form.AdvPanel},
    };
    for (auto [toggle, panel] : pages) {
        SCOPED_TRACE(panel->objectName().toStdString());
        QAccessibleInterface* tab = QAccessible::queryAccessibleInterface(toggle);
        ASSERT_NE(tab, nullptr);
        EXPECT_EQ(tab->role(), QAccessible::PageTab);
        EXPECT_EQ(tab->text(QAccessible::Name), toggle->text());
        ASSERT_NE(tab->actionInterface(), nullptr);
        tab->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(shownPanel(), panel);
        EXPECT_TRUE(tab->state().selected);
        EXPECT_FALSE(tab->state().disabled) << "the shown page is reported unavailable";
    }
    // The ring list: named by its label, chosen from, never typed in.
    QAccessibleInterface* rings = QAccessible::queryAccessibleInterface(Form.RingTypeBox);
    ASSERT_NE(rings, nullptr);
    EXPECT_EQ(rings->text(QAccessible::Name), QStringLiteral("Ring Type"));
    EXPECT_FALSE(Form.RingTypeBox->isEditable());
    const QString before = Form.RingTypeBox->currentText();
    Form.RingTypeBox->setFocus();
    // Space opens the list's popup and Escape closes it. The choice must stay as it was, and it
    // must not be empty.
    QTest::keyClick(Form.RingTypeBox, Qt::Key_Space);
    QTest::keyClick(Form.RingTypeBox, Qt::Key_Escape);
    EXPECT_EQ(Form.RingTypeBox->currentText(), before);
    EXPECT_FALSE(before.isEmpty());
}

// The first click clears the box and disables the three ring controls. The second click ticks the
// box again and re-enables them.
TEST_F(PropDialog, RingCheckSwitchesTheRingControls) {
    EXPECT_TRUE(Form.RingCheck->isChecked());
    for (bool ring : {false, true}) {
        Form.RingCheck->click();
        EXPECT_EQ(Form.RingCheck->isChecked(), ring);
        EXPECT_EQ(Form.Label1->isEnabled(), ring);
        EXPECT_EQ(Form.RingTypeBox->isEnabled(), ring);
        EXPECT_EQ(Form.PlayBtn->isEnabled(), ring);
    }
}

// With finishOnDemand, the fake ring lasts until finishOne is called. The 30 ms timer can only
// fire while the click is still inside Play, so Play has to run the event loop until the ring
// ends. The injected chooser returns bound - 1. For Random that is index 2 of the three ring
// files, Classic.wav, and only Random asks for a draw.
TEST_F(PropDialog, PlayWaitsForTheRingAndDrawsRandomRingsBeforeRandom) {
    Player.finishOnDemand = true;
    QList<int> bounds;
    Form.setRandomBelow([&](int bound) {
        bounds << bound;
        return bound - 1;
    });
    const struct {
        const char* text;
        const char* file;
    } cases[] = {
        {"Chime.wav", "Chime.wav"}, {"Random", "Classic.wav"}, {"Nothing.wav", "Nothing.wav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Player.played.clear();
        chooseRing(QLatin1String(c.text));
        bool finishedWhilePlaying = false;
        QTimer::singleShot(30, [&] { finishedWhilePlaying = Player.finishOne(); });
        Form.PlayBtn->click();
        EXPECT_TRUE(finishedWhilePlaying) << "the click returns only after the ring has ended";
        ASSERT_EQ(Player.played.size(), 1);
        EXPECT_EQ(Player.played[0], QStringLiteral("dat/rings/") + QLatin1String(c.file));
        EXPECT_TRUE(Form.PlayBtn->isEnabled());
    }
    EXPECT_EQ(bounds, QList<int>{3}) << "three ring files: indexes 0 to 2, leaving out Random";
}

// With no ring files there is nothing to draw from. Random is then played as a file name of its
// own, and no random draw is made.
TEST_F(PropDialog, PlayWithRandomAndNoRingFilesAsksForRandomItself) {
    QDir(Folder.dat(QStringLiteral("rings"))).removeRecursively();
    ASSERT_TRUE(Model.LoadSettings());
    chooseRing(QStringLiteral("Random"));
    Form.PlayBtn->click();
    EXPECT_EQ(Player.played, QStringList{QStringLiteral("dat/rings/Random")});
}

// Server_Original_AreaCode is written after loading and is still used, so it is read at the moment
// the box is ticked. Clearing the box disables the field and empties it.
TEST_F(PropDialog, LongDistanceFillsTheAreaFromTheOriginalCodeAndClearsIt) {
    Reg.writeString(SettingsKeys::Properties, QStringLiteral("Server_Original_AreaCode"),
                    QStringLiteral("05"));
    EXPECT_FALSE(Form.LongCallCheck->isChecked());
    EXPECT_FALSE(Form.MaskEditServerArea->isEnabled());
    EXPECT_FALSE(Form.AreaLbl->isEnabled());
    Form.LongCallCheck->click();
    EXPECT_TRUE(Form.MaskEditServerArea->isEnabled());
    EXPECT_TRUE(Form.AreaLbl->isEnabled());
    EXPECT_EQ(Form.MaskEditServerArea->text().trimmed(), QStringLiteral("05"));
    Form.LongCallCheck->click();
    EXPECT_FALSE(Form.MaskEditServerArea->isEnabled());
    EXPECT_TRUE(Form.MaskEditServerArea->text().trimmed().isEmpty());

    // Ticked by the program too: the server's number in another area code.
    Reg.openKey(SettingsKeys::User, true);
    Reg.writeString(SettingsKeys::User, QStringLiteral("Internet_Area_Code"), QStringLiteral("03"));
    Model.ApplyServerPhone(Phone_Number_Type(QStringLiteral("04"), QStringLiteral("7654321")));
    EXPECT_TRUE(Form.LongCallCheck->isChecked());
    EXPECT_EQ(Form.MaskEditServerArea->text().trimmed(), QStringLiteral("04"));
    EXPECT_EQ(Form.MaskEditServerNumber->text().trimmed(), QStringLiteral("7654321"));
    Model.ApplyServerPhone(Phone_Number_Type(QStringLiteral("03"), QStringLiteral("7654000")));
    EXPECT_FALSE(Form.LongCallCheck->isChecked());
    EXPECT_TRUE(Form.MaskEditServerArea->text().trimmed().isEmpty());
    EXPECT_EQ(Form.MaskEditServerNumber->text().trimmed(), QStringLiteral("7654000"));
}

// With no Properties key, Areacode=04 comes from the configuration file. The setting and the box
// take it, but the field is left blank, so OK refuses to save. The setting keeps 04 after that
// refusal.
TEST_F(PropDialog, FirstStartWithAnAreaCodeTicksTheBoxButTheFieldWaitsForOk) {
    // Nothing stored yet: the area code comes from the configuration file.
    Reg.deleteKey(SettingsKeys::Properties);
    Folder.writeFile(QStringLiteral("dat/Nirvo.ini"),
                     "[Follow Me]\nDialup=72\nHangup=73\n[Server Number]\nAreacode=04\n"
                     "Number=5550100\n[Server IP]\nIP1=127\nIP2=0\nIP3=0\nIP4=1\n");
    ASSERT_TRUE(Model.LoadSettings());
    EXPECT_TRUE(Form.LongCallCheck->isChecked());
    EXPECT_TRUE(Form.MaskEditServerArea->text().trimmed().isEmpty());
    EXPECT_EQ(Model.settings().ServerAreaCode, QStringLiteral("04"));

    // OK then stops at the area code.
    Form.OkBtn->click();
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Please enter area code"));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    EXPECT_EQ(Messenger.shown[0].buttons, mbOK);
    EXPECT_EQ(Model.settings().ServerAreaCode, QStringLiteral("04"));
}

// The form is shown and made the active window so that focus can move to the faulty field. Another
// page is opened first, to prove that a refusal switches the dialog back to the server page.
TEST_F(PropDialog, RefusedOkFocusesTheFieldKeepsTheDialogAndSavesNothing) {
    Form.show();
    QApplication::setActiveWindow(&Form);
    Form.AdvToggle->click();
    Form.SMTPEdit->setText(QStringLiteral("typed.example.com"));
    Form.MaskEditServerIP[2]->clear();
    // The SMTP text typed on another page must not be saved either, because checking stops the
    // save before anything is written.
    const QString smtpBefore = stored("SMTP");
    Form.OkBtn->click();
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Enter Nirvo Server IP"));
    EXPECT_EQ(Messenger.shown[0].text, QStringLiteral("Please enter your Nirvo IP."));
    EXPECT_TRUE(Form.isVisible());
    EXPECT_EQ(shownPanel(), Form.ServerPanel);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Form.MaskEditServerIP[2]->hasFocus(); }, 2000));
    EXPECT_EQ(stored("SMTP"), smtpBefore);
    EXPECT_NE(Model.settings().SMTP, QStringLiteral("typed.example.com"));
}

// A masked field with a gap shows "1_3"; it must not be read (and dialled) as 13.
TEST_F(PropDialog, NumbersWithGapsAreReadAsShownAndRefused) {
    // The long-distance box is ticked and the area set to 04, so the area check passes for every
    // case except the area field's own.
    struct Case {
        const char* field;
        int gapAt; // the position left unfilled
        QString caption;
    } cases[] = {
        {"MaskEditDialup", 1, QStringLiteral("Enter Follow Me Dialup code")},
        {"MaskEditHangup", 1, QStringLiteral("Enter Follow Me Hangup code")},
        {"MaskEditServerArea", 1, QStringLiteral("Please enter area code")},
        {"MaskEditServerNumber", 3, QStringLiteral("Enter Server phone number")},
        {"MaskEditServerIP1", 1, QStringLiteral("Enter Nirvo server IP")},
        {"MaskEditServerIP4", 1, QStringLiteral("Enter Nirvo Server IP")},
    };
    Form.LongCallCheck->setChecked(true);
    Form.MaskEditServerArea->setText(QStringLiteral("04"));
    // Each case rebuilds one field with a single gap, expects one refusal naming that field with
    // focus on it, and then restores the field's text, so the next case has only its own faulty
    // field.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        QLineEdit* f = field(c.field);
        const QString before = f->text();
        // For a masked field, displayText shows every position, filled or blank, so its length is
        // the mask length. For the seven-digit number, for example, that gives seven key
        // positions, of which all but position 3 get a "1".
        const int length = int(f->displayText().size());
        f->clear();
        for (int i = 0; i < length; ++i) {
            if (i == c.gapAt)
                continue;
            f->setCursorPosition(i);
            QTest::keyClick(f, Qt::Key_1);
        }
        ASSERT_EQ(f->displayText().at(c.gapAt), QLatin1Char('_')) << qPrintable(f->displayText());
        const QString numberBefore = stored("Server_Number");
        const QString ipBefore = stored("Server_IP1");
        Messenger.shown.clear();
        Form.OkBtn->click();
        ASSERT_EQ(Messenger.shown.size(), 1);
        EXPECT_EQ(Messenger.shown[0].caption, c.caption);
        EXPECT_EQ(Form.focusWidget(), f) << "the field is shown for mending";
        EXPECT_EQ(stored("Server_Number"), numberBefore) << "nothing saved";
        EXPECT_EQ(stored("Server_IP1"), ipBefore);
        f->setText(before);
    }
}

// The stored "Gone" matches no entry, so nothing is selected. OK then chooses row 0, "Home ISP",
// and saves it. The ring setting is stored as the string "NO", and the notify choice is stored as
// an integer.
TEST_F(PropDialog, OkSavesHidesAndChoosesTheFirstEntryOfAListWithoutAChoice) {
    Reg.writeString(SettingsKeys::Properties, QStringLiteral("Connection"), QStringLiteral("Gone"));
    ASSERT_TRUE(Model.LoadSettings());
    EXPECT_TRUE(Form.ConnectionList->selectedItems().isEmpty());
    Form.show();
    Form.SMTPEdit->setText(QStringLiteral("mail.example.com"));
    Form.RingCheck->setChecked(false);
    Form.NotifyChoices[1]->setChecked(true);
    Form.OkBtn->click();
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_FALSE(Form.isVisible());
    EXPECT_EQ(stored("SMTP"), QStringLiteral("mail.example.com"));
    EXPECT_EQ(stored("Ring"), QStringLiteral("NO"));
    EXPECT_EQ(Reg.readInteger(SettingsKeys::Properties, QStringLiteral("Notify")), 1u);
    EXPECT_EQ(stored("Connection"), QStringLiteral("Home ISP"));
    EXPECT_EQ(Form.ConnectionList->currentRow(), 0);
    EXPECT_EQ(Model.settings().SMTP, QStringLiteral("mail.example.com"));
    EXPECT_EQ(Model.settings().Notify, 1);
    EXPECT_EQ(Model.settings().ServerAddress, QStringLiteral("127.0.0.1"));
}

// Cancel and the close box both hide the form without saving. The field keeps the typed text when
// shown again, but the model and the registry keep the old value.
TEST_F(PropDialog, CancelAndCloseKeepWhatWasTypedButChangeNothing) {
    const QString smtp = Model.settings().SMTP;
    for (bool byClose : {false, true}) {
        SCOPED_TRACE(byClose ? "closed" : "cancelled");
        Form.show();
        Form.SMTPEdit->setText(QStringLiteral("typed.example.com"));
        if (byClose)
            Form.close();
        else
            Form.ImageButton2->click();
        EXPECT_FALSE(Form.isVisible());
        Form.show();
        EXPECT_EQ(Form.SMTPEdit->text(), QStringLiteral("typed.example.com"));
        EXPECT_EQ(Model.settings().SMTP, smtp);
        EXPECT_EQ(stored("SMTP"), smtp);
        Form.hide();
    }
}

// ShowServerPageModal runs a modal loop. The zero-delay timer therefore fires inside that loop,
// checks that the server page is the one shown, and ends the dialog. The call returns 1 for OK and
// 2 for both Cancel and close.
TEST_F(PropDialog, ModalServerPageAnswersOneForOkAndTwoForCancelOrClose) {
    const struct {
        const char* what;
        std::function<void(TPropForm&)> end;
        int result;
    } cases[] = {
        {"Cancel", [](TPropForm& f) { f.ImageButton2->click(); }, 2},
        {"close box", [](TPropForm& f) { f.close(); }, 2},
        {"OK", [](TPropForm& f) { f.OkBtn->click(); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool onServerPage = false;
        QTimer::singleShot(0, &Form, [&] {
            onServerPage = shownPanel() == Form.ServerPanel && Form.isVisible();
            c.end(Form);
        });
        EXPECT_EQ(Form.ShowServerPageModal(), c.result);
        EXPECT_TRUE(onServerPage);
        EXPECT_FALSE(Form.isVisible());
    }
}

} // namespace
