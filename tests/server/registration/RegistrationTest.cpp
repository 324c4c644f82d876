// Registration: the page-1 checks, the record sent, the answers, the wizard's pages and update
// mode, and the check made before each connect.
#include "core/TimeSource.h"
#include "platform/registry/MemoryRegistry.h"
#include "server/forms/TUserForm.h"
#include "server/presence/PresenceServerFake.h"
#include "settings/SettingsKeys.h"
#include "support/FakeMessenger.h"
#include "support/HandBuiltWire.h"
#include "support/TestLog.h"
#include "ui/TPicture.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The key that holds the registered user's details, shared by the wizard and the check.
const QString User = SettingsKeys::User;

// A detail set that passes CheckDetails. AreaCode carries two trailing blanks as the area-code
// mask gives it, so the check must read it trimmed.
UserDetails valid() {
    UserDetails d;
    d.NickName = QStringLiteral("kiki");
    d.EMail = QStringLiteral("kiki@example.com");
    d.Password = QStringLiteral("secret");
    d.RePassword = QStringLiteral("secret");
    d.AreaCode = QStringLiteral("03  ");
    d.PhoneNumber = QStringLiteral("1234567");
    return d;
}

// Each case spoils valid() and expects the caption and focus of the first failing check. Some
// cases spoil a later field as well, which shows the earlier check wins: an empty e-mail beats a
// cleared area code, and an invalid e-mail beats a cleared password. clearPasswords is set only
// for a mismatch.
TEST(CheckDetails, ChecksRunInOrderAndTheFirstFailureNamesItsField) {
    struct Case {
        const char* what;
        std::function<void(UserDetails&)> change;
        bool update;
        QString caption; // empty: passes
        QString focus;
    };
    // A blank nickname passes, and "@" alone is a valid e-mail. A blank password fails as "Enter
    // password" before any comparison, even with RePassword "x". "Secret" against "secret" shows
    // the comparison is case-sensitive. Update mode skips the comparison but still wants a
    // password.
    const QList<Case> cases = {
        {"everything empty", [](UserDetails& d) { d = UserDetails(); }, false,
         QStringLiteral("Enter nickname"), QStringLiteral("EditNickName")},
        {"blank nickname counts, empty e-mail",
         [](UserDetails& d) {
             d.NickName = QStringLiteral(" ");
             d.EMail = QStringLiteral("   ");
             d.AreaCode.clear();
         },
         false, QStringLiteral("Enter E-Mail"), QStringLiteral("EditEmail")},
        {"no at sign",
         [](UserDetails& d) {
             d.EMail = QStringLiteral("kiki.example.com");
             d.Password.clear();
         },
         false, QStringLiteral("Invalid E-Mail"), QStringLiteral("EditEmail")},
        {"at sign anywhere", [](UserDetails& d) { d.EMail = QStringLiteral("@"); }, false, {}, {}},
        {"blank area code", [](UserDetails& d) { d.AreaCode = QStringLiteral("    "); }, false,
         QStringLiteral("Missing Area Code"), QStringLiteral("MaskEditInternetLineAreaCode")},
        {"blank number", [](UserDetails& d) { d.PhoneNumber = QStringLiteral("       "); }, false,
         QStringLiteral("Missing internet number"), QStringLiteral("MaskEditInternetPhoneNumber")},
        {"six digits", [](UserDetails& d) { d.PhoneNumber = QStringLiteral("123456 "); }, false,
         QStringLiteral("Invalid telephone number"), QStringLiteral("MaskEditInternetPhoneNumber")},
        {"blank password",
         [](UserDetails& d) {
             d.Password = QStringLiteral("  ");
             d.RePassword = QStringLiteral("x");
         },
         false, QStringLiteral("Enter password"), QStringLiteral("EditPassword")},
        {"mismatch", [](UserDetails& d) { d.RePassword = QStringLiteral("Secret"); }, false,
         QStringLiteral("Password mismatch"), QStringLiteral("EditPassword")},
        {"mismatch in update mode", [](UserDetails& d) { d.RePassword.clear(); }, true, {}, {}},
        {"empty password in update mode", [](UserDetails& d) { d.Password.clear(); }, true,
         QStringLiteral("Enter password"), QStringLiteral("EditPassword")},
        {"all good", [](UserDetails&) {}, false, {}, {}},
    };
    for (const Case& c : cases) {
        UserDetails d = valid();
        c.change(d);
        // The second argument is update mode.
        const std::optional<DetailsProblem> p = CheckDetails(d, c.update);
        if (c.caption.isEmpty()) {
            EXPECT_FALSE(p.has_value()) << c.what << ": " << qPrintable(p ? p->caption : "");
            continue;
        }
        ASSERT_TRUE(p.has_value()) << c.what;
        EXPECT_EQ(p->caption, c.caption) << c.what;
        EXPECT_EQ(p->focus, c.focus) << c.what;
        EXPECT_EQ(p->clearPasswords, c.caption == QStringLiteral("Password mismatch")) << c.what;
    }
}

TEST(CheckDetails, TextsAreTheServiceWording) {
    UserDetails d = valid();
    d.PhoneNumber = QStringLiteral("123");
    EXPECT_EQ(CheckDetails(d, false)->text,
              QStringLiteral("Please enter your internet line's number (7 digit non cellular "
                             "home number)."));
    d = valid();
    d.RePassword = QStringLiteral("other");
    EXPECT_EQ(CheckDetails(d, false)->text,
              QStringLiteral("Passwords are not the same. Retype passwords."));
    // With mismatched passwords still in place, the e-mail is reported because it is checked
    // earlier.
    d.EMail = QStringLiteral("x");
    EXPECT_EQ(CheckDetails(d, false)->text,
              QStringLiteral("Invalid E-Mail Address. Please enter a valid address."));
}

// The wire carries 8-bit text; anything else would reach the server as "?".
TEST(CheckDetails, TextOutsideLatin1IsRefusedAtItsField) {
    struct Case {
        const char* what;
        std::function<void(UserDetails&)> change;
        QString focus; // empty: passes
        QString label;
    };
    // The first case keeps every field within Latin-1 and must pass; each other case puts one
    // character outside it into one field.
    const QList<Case> cases = {
        {"Latin-1 accents pass",
         [](UserDetails& d) {
             d.NickName = QStringLiteral("Zo\u00eb");
             d.Password = d.RePassword = QStringLiteral("p\u00e4ss");
             d.FirstName = QStringLiteral("Ren\u00e9e");
         },
         {},
         {}},
        {"nickname", [](UserDetails& d) { d.NickName = QStringLiteral("\u0141ukasz"); },
         QStringLiteral("EditNickName"), QStringLiteral("Nirvo Nick Name")},
        {"e-mail", [](UserDetails& d) { d.EMail = QStringLiteral("k\u20ac@example.com"); },
         QStringLiteral("EditEmail"), QStringLiteral("E-Mail")},
        {"password",
         [](UserDetails& d) {
             d.Password = d.RePassword = QStringLiteral("\u043f\u0430\u0440\u043e\u043b\u044c");
         },
         QStringLiteral("EditPassword"), QStringLiteral("Nirvo Password")},
        {"first name", [](UserDetails& d) { d.FirstName = QStringLiteral("Ji\u0159\u00ed"); },
         QStringLiteral("EditFirstName"), QStringLiteral("First Name")},
        {"last name", [](UserDetails& d) { d.LastName = QStringLiteral("\u674e"); },
         QStringLiteral("EditLastName"), QStringLiteral("Last Name")},
        {"address", [](UserDetails& d) { d.Address = QStringLiteral("1 \u2116 St"); },
         QStringLiteral("EditAddress"), QStringLiteral("Address")},
    };
    for (const Case& c : cases) {
        UserDetails d = valid();
        c.change(d);
        // Page-one fields are judged by CheckDetails and the personal fields by CheckPersonalText,
        // so the first problem either finds is the one checked.
        std::optional<DetailsProblem> p = CheckDetails(d, false);
        if (!p)
            p = CheckPersonalText(d);
        if (c.focus.isEmpty()) {
            EXPECT_FALSE(p.has_value()) << c.what << ": " << qPrintable(p ? p->text : "");
            continue;
        }
        ASSERT_TRUE(p.has_value()) << c.what;
        EXPECT_EQ(p->caption, QStringLiteral("Character not allowed")) << c.what;
        EXPECT_EQ(p->focus, c.focus) << c.what;
        // The text opens with the field's label as shown on the form.
        EXPECT_TRUE(p->text.startsWith(c.label + QStringLiteral(" holds a character")))
            << c.what << ": " << qPrintable(p->text);
        EXPECT_TRUE(p->text.contains(QStringLiteral("Latin-1"))) << c.what;
        // Passwords are emptied only when the offending field is the password.
        EXPECT_EQ(p->clearPasswords, c.focus == QStringLiteral("EditPassword")) << c.what;
    }
}

// The record is built as new and as an update with ID 4242. Its 16-byte head is id 66, a zero,
// 4283 in two bytes, size 452 and eight zeros. Each counted(text, n) field takes n + 1 bytes and
// each phone 33. That puts State at 435 to 438, the update flag at 439 and the ID at 440 to 443,
// which later tests read.
TEST(RegisterRecord, IsBuiltByteForByte) {
    UserDetails d = valid();
    // Forty-one characters; only the first 32 are sent.
    d.NickName = QStringLiteral("N") + QString(40, QLatin1Char('n')); // cut to 32
    d.FirstName = QStringLiteral("Kim ");
    d.LastName = QStringLiteral("Lee");
    d.Address = QStringLiteral(" 1 Main St ");
    d.ZipCode = QStringLiteral("123  "); // as the mask gives it, blanks kept
    d.Age = QStringLiteral(" 7");
    d.SecondAreaCode = QStringLiteral("04  ");
    d.SecondPhoneNumber = QStringLiteral("7654321");
    d.Country = QStringLiteral("Benin \t");
    d.State = QStringLiteral("Not in US");
    // Blanks inside address, zip, first name and country are sent as typed, while age " 7" goes as
    // "7" and "Not in US" is cut to its first three characters. The ID field is 0 unless updating.
    for (bool update : {false, true}) {
        const QByteArray bytes = BuildRegisterRecord(d, update, 4242).encode();
        QByteArray e;
        e += char(66);
        e += char(0);
        e += char(0xBB); // 4283 little-endian
        e += char(0x10);
        e += le32(452);
        e += QByteArray(8, '\0');
        e += counted(QStringLiteral(" 1 Main St "), 128);
        e += counted(QStringLiteral("kiki@example.com"), 64);
        e += counted(d.NickName.left(32), 32);
        e += counted(QStringLiteral("Kim "), 32);
        e += counted(QStringLiteral("Lee"), 32);
        e += counted(QStringLiteral("secret"), 16);
        e += phone(QStringLiteral("03"), QStringLiteral("1234567"));
        e += phone(QStringLiteral("04"), QStringLiteral("7654321"));
        e += counted(QStringLiteral("123  "), 5);
        e += counted(QStringLiteral("7"), 3);
        e += counted(QStringLiteral("Benin \t"), 32);
        e += counted(QStringLiteral("Not"), 3);
        e += char(update ? 1 : 0);
        e += le32(update ? 4242 : 0);
        e += counted(QStringLiteral("1.29"), 6);
        e += char(0);
        ASSERT_EQ(e.size(), 452);
        EXPECT_EQ(bytes.toHex(' '), e.toHex(' ')) << "update " << update;
    }
}

// The server answers each id-66 record with UserId 555 and the fixture's Status. Status is read
// when the answer is made, so a test may set it before pressing Finish.
class Wizard : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Server.start());
        Server.answer = [this](const QByteArray& r) {
            Register_Response_Type answer;
            answer.UserId = 555;
            answer.Status = Status;
            return quint8(r[0]) == 66 ? answer.encode() : QByteArray();
        };
    }

    // Uses the fixture's Time (factor 100) unless another is given. The address getter is fixed to
    // 127.0.0.1. The two callbacks record the area code handed over after storing and each
    // please-wait show or hide.
    std::unique_ptr<TUserForm> make(const TimeSource* time = nullptr) {
        auto form = std::make_unique<TUserForm>(UserRegistration::Collaborators{
            Registry, Messenger, time ? *time : Time, [] { return QStringLiteral("127.0.0.1"); },
            [this](const QString& area) { AreaCodes.append(area); },
            [this](bool shown) { PleaseWait.append(shown); }});
        form->setPort(Server.port());
        return form;
    }

    // Free-text fields are set directly. Masked fields are typed key by key with the text trimmed,
    // so the mask receives only digits.
    void type(TUserForm& f, const UserDetails& d) {
        f.EditNickName->setText(d.NickName);
        f.EditEmail->setText(d.EMail);
        f.EditPassword->setText(d.Password);
        f.EditRePassword->setText(d.RePassword);
        QTest::keyClicks(f.MaskEditInternetLineAreaCode, d.AreaCode.trimmed());
        QTest::keyClicks(f.MaskEditInternetPhoneNumber, d.PhoneNumber.trimmed());
    }

    // A complete stored user with User_ID 4242; with it in place the wizard opens in update mode.
    void storeRegistered(const QString& country) {
        Registry.openKey(User, true);
        for (const auto& [name, value] : QList<std::pair<const char*, QString>>{
                 {"First_Name", QStringLiteral("Kim")},
                 {"Last_Name", QStringLiteral("Lee")},
                 {"Nick_Name", QStringLiteral("kiki")},
                 {"Age", QStringLiteral("33")},
                 {"Internet_Area_Code", QStringLiteral("03")},
                 {"Internet_Phone_Number", QStringLiteral("1234567")},
                 {"Second_Area_Code", QString()},
                 {"Second_Phone_Number", QString()},
                 {"Address", QStringLiteral("1 Main St")},
                 {"Zip_Code", QStringLiteral("12345")},
                 {"E_Mail", QStringLiteral("k@example.com")},
                 {"State", QStringLiteral("Alaska ")},
                 {"Country", country}})
            Registry.writeString(User, QLatin1String(name), value);
        Registry.writeInteger(User, QStringLiteral("User_ID"), 4242);
    }

    TestLog Log;
    TimeSource Time{100.0};
    PresenceServerFake Server;
    MemoryRegistry Registry;
    FakeMessenger Messenger;
    QStringList AreaCodes;
    QList<bool> PleaseWait;
    // Status 0 is the accepting answer.
    quint8 Status = 0;
};

TEST_F(Wizard, StartsOnPageOneWithTheListsAsShippedAndNothingSelected) {
    auto f = make();
    EXPECT_EQ(f->windowTitle(), QStringLiteral("User Information"));
    EXPECT_FALSE(f->PersonGrp->isVisibleTo(f.get()));
    EXPECT_TRUE(f->AppGrp->isVisibleTo(f.get()));
    EXPECT_FALSE(f->BackBtn->isEnabled());
    EXPECT_FALSE(f->FinishBtn->isVisibleTo(f.get()));
    EXPECT_FALSE(f->IDLabel->isVisibleTo(f.get()));
    QStringList countries;
    for (int i = 0; i < f->CountryBox->count(); ++i)
        countries << f->CountryBox->itemText(i);
    // The list is pinned entry by entry as it stands: the tab-ended Benin entry, the doubled
    // Cameroon, FijiFinland and the empty entry after Puerto Rico. Any change to the list shows up
    // here.
    ASSERT_EQ(countries.size(), 259);
    EXPECT_EQ(countries.first(), QStringLiteral("Algeria"));
    EXPECT_EQ(countries.last(), QStringLiteral("Zimbabwe"));
    EXPECT_EQ(countries.indexOf(QStringLiteral("Benin \t")), 25);
    EXPECT_EQ(countries.count(QStringLiteral("Cameroon")), 2);
    EXPECT_TRUE(countries.contains(QStringLiteral("FijiFinland")));
    // The empty entry that a stored empty country selects (see
    // StoredEmptyCountrySelectsTheEmptyEntry).
    EXPECT_EQ(countries.at(countries.indexOf(QStringLiteral("Puerto Rico")) + 1), QString());
    EXPECT_EQ(f->StateBox->count(), 51);
    EXPECT_EQ(f->StateBox->itemText(0), QStringLiteral("Not in US"));
    EXPECT_EQ(f->StateBox->itemText(50), QStringLiteral("Wyoming"));
    // Neither box selects anything until the user picks or stored details are loaded.
    EXPECT_EQ(f->CountryBox->currentIndex(), -1);
    EXPECT_EQ(f->StateBox->currentIndex(), -1);
    // Limits of the free-text fields.
    EXPECT_EQ(f->EditNickName->maxLength(), 32);
    EXPECT_EQ(f->EditEmail->maxLength(), 64);
    EXPECT_EQ(f->EditPassword->maxLength(), 16);
    EXPECT_EQ(f->EditAddress->maxLength(), 128);
    EXPECT_EQ(f->EditPassword->echoMode(), QLineEdit::Password);
}

TEST_F(Wizard, MasksTakeDigitsOnlyAndReadUnfilledPositionsAsBlanks) {
    auto f = make();
    // The letter is dropped and the five-position zip reads "123" plus two blanks.
    QTest::keyClicks(f->MaskEditZipCode, QStringLiteral("12a3"));
    // The area mask holds four digits, "0312"; the rest are not carried into the phone field,
    // which stays blank.
    QTest::keyClicks(f->MaskEditInternetLineAreaCode, QStringLiteral("0312345"));
    // The age mask holds two digits.
    QTest::keyClicks(f->MaskEditAge, QStringLiteral("123"));
    const UserDetails d = f->details();
    EXPECT_EQ(d.ZipCode, QStringLiteral("123  "));
    EXPECT_EQ(d.AreaCode, QStringLiteral("0312"));
    EXPECT_EQ(d.Age, QStringLiteral("12"));
    EXPECT_EQ(d.PhoneNumber.trimmed(), QString());
}

// A user clicks anywhere into the empty fields and types: the digits are taken from the start.
TEST_F(Wizard, DigitsTypedAfterAClickIntoAnEmptyMaskedFieldAreTaken) {
    auto f = make();
    f->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(f.get()));
    for (QLineEdit* field : {f->MaskEditInternetLineAreaCode, f->MaskEditInternetPhoneNumber}) {
        // The click lands at three quarters of the width, past where the digits start.
        QTest::mouseClick(field, Qt::LeftButton, {},
                          QPoint(field->width() * 3 / 4, field->height() / 2));
        QTest::keyClicks(field, field == f->MaskEditInternetLineAreaCode
                                    ? QStringLiteral("03")
                                    : QStringLiteral("1234567"));
    }
    EXPECT_EQ(f->details().AreaCode.trimmed(), QStringLiteral("03"));
    EXPECT_EQ(f->details().PhoneNumber.trimmed(), QStringLiteral("1234567"));
}

TEST_F(Wizard, ValidatePutsTheFocusIntoTheFieldAndEmptiesMismatchedPasswords) {
    auto f = make();
    f->show();
    // The window must be active for focusWidget() to show where Validate put the focus.
    QApplication::setActiveWindow(f.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    UserDetails d = valid();
    d.RePassword = QStringLiteral("other");
    type(*f, d);
    EXPECT_FALSE(f->Validate());
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Password mismatch"));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    // A mismatch empties both password fields and puts the focus on the first.
    EXPECT_TRUE(f->EditPassword->text().isEmpty());
    EXPECT_TRUE(f->EditRePassword->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), f->EditPassword);

    // Six digits fail the seven-digit rule, and the focus moves to the phone field.
    f->MaskEditInternetPhoneNumber->clear();
    QTest::keyClicks(f->MaskEditInternetPhoneNumber, QStringLiteral("123456"));
    EXPECT_FALSE(f->Validate());
    EXPECT_EQ(Messenger.shown.last().caption, QStringLiteral("Invalid telephone number"));
    EXPECT_EQ(QApplication::focusWidget(), f->MaskEditInternetPhoneNumber);
    f->hide();
}

TEST_F(Wizard, NextOnlyAfterValidateAndBackReturns) {
    auto f = make();
    // With every field empty, Next shows one box and stays on page one.
    f->NextBtn->click();
    EXPECT_EQ(Messenger.shown.size(), 1);
    EXPECT_TRUE(f->AppGrp->isVisibleTo(f.get()));
    type(*f, valid());
    // After valid typing, page two shows Finish instead of Next and enables Back.
    f->NextBtn->click();
    EXPECT_FALSE(f->AppGrp->isVisibleTo(f.get()));
    EXPECT_TRUE(f->PersonGrp->isVisibleTo(f.get()));
    EXPECT_FALSE(f->NextBtn->isVisibleTo(f.get()));
    EXPECT_TRUE(f->BackBtn->isEnabled());
    EXPECT_TRUE(f->FinishBtn->isVisibleTo(f.get()));
    f->BackBtn->click();
    EXPECT_TRUE(f->AppGrp->isVisibleTo(f.get()));
    EXPECT_TRUE(f->NextBtn->isVisibleTo(f.get()));
    EXPECT_FALSE(f->BackBtn->isEnabled());
    EXPECT_FALSE(f->FinishBtn->isVisibleTo(f.get()));
}

TEST_F(Wizard, AcceptedRegistrationStoresTheDetailsAndEndsWithOK) {
    struct Case {
        QString area;
        QString serverAreaCode;
    };
    // A user in area 03 hands an empty string to the area callback; a user in 04 hands it "03".
    for (const Case& c : QList<Case>{{QStringLiteral("03"), QString()},
                                     {QStringLiteral("04"), QStringLiteral("03")}}) {
        Registry.clear();
        AreaCodes.clear();
        auto f = make();
        UserDetails d = valid();
        d.AreaCode = c.area;
        type(*f, d);
        // Index 0 is "Not in US" for the state and "Algeria" for the country.
        f->StateBox->setCurrentIndex(0);
        f->CountryBox->setCurrentIndex(0);
        QTest::keyClicks(f->MaskEditZipCode, QStringLiteral("12"));
        int result = -1;
        // exec() blocks in a modal loop, so Finish is clicked from a zero-delay timer once that
        // loop runs. If the registration never ends, the 5000 ms timer ends it with 99, which
        // fails the mrOK check instead of hanging.
        QTimer::singleShot(0, f.get(), [&] {
            f->FinishBtn->click();
            QTimer::singleShot(5000, f.get(), [&] { f->done(99); });
        });
        result = f->exec();
        EXPECT_EQ(result, mrOK);
        EXPECT_EQ(AreaCodes, QStringList{c.serverAreaCode});
        // Please-wait was shown once and hidden once.
        EXPECT_EQ(PleaseWait, (QList<bool>{true, false}));
        PleaseWait.clear();
        // The stored ID is the server's 555.
        EXPECT_EQ(Registry.readInteger(User, QStringLiteral("User_ID")), 555u);
        EXPECT_EQ(Registry.readString(User, QStringLiteral("Internet_Area_Code")), c.area);
        EXPECT_EQ(Registry.readString(User, QStringLiteral("State")), QStringLiteral("Not in US"));
        // The zip is stored as the mask gives it, blanks kept.
        EXPECT_EQ(Registry.readString(User, QStringLiteral("Zip_Code")), QStringLiteral("12   "));
        EXPECT_EQ(Registry.readString(User, QStringLiteral("Country")), QStringLiteral("Algeria"));
        // The password goes to the server only: neither the store nor the log keep it.
        for (const auto& key : Registry.keys()) {
            for (const auto& value : key.values) {
                if (const QString* text = std::get_if<QString>(&value.second)) {
                    EXPECT_FALSE(text->contains(QStringLiteral("secret")));
                }
            }
        }
        for (const QString& line : Log.texts())
            EXPECT_FALSE(line.contains(QStringLiteral("secret")));
        const QList<QByteArray> sent = Server.receivedWithId(66);
        ASSERT_FALSE(sent.isEmpty());
        // The State field at 435 holds "Not", and the update flag at 439 is 0 for a first
        // registration.
        EXPECT_EQ(sent.last().mid(435, 4), counted(QStringLiteral("Not"), 3));
        EXPECT_EQ(sent.last().at(439), char(0));
    }
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

TEST_F(Wizard, RefusalsKeepTheWizardOpen) {
    struct Case {
        quint8 status;
        QString caption;
        QString text;
    };
    // Statuses 1, 2 and 3 each show one error box, with 2 quoting the typed nickname; the unknown
    // 7 shows none. In every case the wizard stays open and nothing is stored.
    const QList<Case> cases = {
        {1, QStringLiteral("Number already registered"),
         QStringLiteral("Your internet line telephone number is already registered.")},
        {2, QStringLiteral("Duplicate registration"),
         QStringLiteral("There is someone else registered as kiki. Choose a different nickname.")},
        {3, QStringLiteral("Password incorrect"), QStringLiteral("Your password is incorrect.")},
        {7, QString(), QString()},
    };
    for (const Case& c : cases) {
        Status = c.status;
        Messenger.shown.clear();
        auto f = make();
        type(*f, valid());
        f->show();
        // Finish is pressed without exec(); the 200 ms wait lets the answer arrive and be handled.
        f->FinishBtnClick();
        QTest::qWait(200);
        EXPECT_TRUE(f->isVisible()) << int(c.status);
        EXPECT_FALSE(Registry.keyExists(User));
        if (c.caption.isEmpty()) {
            EXPECT_TRUE(Messenger.shown.isEmpty());
        } else {
            ASSERT_EQ(Messenger.shown.size(), 1) << int(c.status);
            EXPECT_EQ(Messenger.shown[0].caption, c.caption);
            EXPECT_EQ(Messenger.shown[0].text, c.text);
            EXPECT_EQ(Messenger.shown[0].kind, mkError);
        }
        f->hide();
    }
}

// Centred on the hidden main window it belongs to, which is shorter than the wizard, the wizard
// would start with its title bar above the screen: it is placed wholly on the screen, with room
// for the title bar.
TEST_F(Wizard, OpensOnTheScreenWithRoomForItsTitleBar) {
    QWidget mainWindow;
    // A parent shorter than the wizard, placed at the screen's corner.
    mainWindow.resize(448, 342);
    mainWindow.move(0, 0);
    auto f = std::make_unique<TUserForm>(
        UserRegistration::Collaborators{Registry, Messenger, Time,
                                        [] { return QStringLiteral("127.0.0.1"); },
                                        [](const QString&) {}, [](bool) {}},
        &mainWindow);
    f->show();
    const QRect area = f->screen()->availableGeometry();
    // At least 20 pixels are left above the window for its title bar.
    EXPECT_GE(f->y(), area.top() + 20) << "room for a title bar above it";
    EXPECT_TRUE(area.contains(f->geometry())) << f->geometry().y();
    EXPECT_LE(qAbs(f->geometry().center().x() - area.center().x()), 1) << "centred on the screen";
    f->hide();
}

// Escape is the wizard's Cancel: on either page it ends the wizard with nothing sent or stored.
TEST_F(Wizard, EscapeCancelsTheWizard) {
    for (const bool secondPage : {false, true}) {
        SCOPED_TRACE(secondPage);
        auto f = make();
        type(*f, valid());
        f->show();
        if (secondPage)
            f->NextBtnClick();
        ASSERT_EQ(f->PersonGrp->isVisible(), secondPage);
        // Escape is sent to a field on whichever page is shown.
        QTest::keyClick(secondPage ? f->EditFirstName : f->EditNickName, Qt::Key_Escape);
        EXPECT_FALSE(f->isVisible());
        EXPECT_EQ(f->result(), mrCancel);
        EXPECT_FALSE(Registry.keyExists(User));
        EXPECT_TRUE(Messenger.shown.isEmpty());
    }
}

TEST_F(Wizard, UnreachableServerSaysConnectionErrorAndStaysOpen) {
    Server.stop();
    auto f = make();
    type(*f, valid());
    f->show();
    // The refusal is handled within FinishBtnClick, since the box count is read straight after it.
    f->FinishBtnClick();
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Connection error"));
    EXPECT_EQ(Messenger.shown[0].text,
              QStringLiteral("Either you are not connected to the internet, or the server is "
                             "down.\r\nCheck your internet connection and try again."));
    // Please-wait is hidden again after the failure.
    EXPECT_EQ(PleaseWait, (QList<bool>{true, false}));
    EXPECT_TRUE(f->isVisible());
    f->hide();
}

TEST_F(Wizard, UpdateModeShowsTheStoredDetailsAndSendsAnUpdate) {
    storeRegistered(QStringLiteral("Algeria"));
    auto f = make();
    f->show();
    EXPECT_TRUE(f->registration().Update);
    // Update mode hides the re-typed password and the verification picture, and shows Label3.
    EXPECT_FALSE(f->EditRePassword->isVisible());
    EXPECT_FALSE(f->VerifyLabel->isVisible());
    EXPECT_FALSE(f->VerifyImage->isVisible());
    EXPECT_TRUE(f->Label3->isVisible());
    // The stored ID is shown, and the stored details are loaded into the fields.
    EXPECT_EQ(f->IDLabel->text(), QStringLiteral("4242"));
    EXPECT_EQ(f->EditNickName->text(), QStringLiteral("kiki"));
    EXPECT_EQ(f->MaskEditInternetPhoneNumber->text(), QStringLiteral("1234567"));
    EXPECT_EQ(f->CountryBox->currentIndex(), 0);
    EXPECT_EQ(f->StateBox->currentText(), QStringLiteral("Alaska "));
    // The password is never stored, so it cannot be filled in.
    EXPECT_TRUE(f->EditPassword->text().isEmpty()); // the password is typed again

    // Passwords are not compared, but one must be typed.
    EXPECT_FALSE(f->Validate());
    EXPECT_EQ(Messenger.shown.last().caption, QStringLiteral("Enter password"));
    f->EditPassword->setText(QStringLiteral("secret"));
    EXPECT_TRUE(f->Validate());
    f->FinishBtnClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }, 5000));
    EXPECT_EQ(f->result(), mrOK);
    const QByteArray sent = Server.receivedWithId(66).last();
    // The update flag is 1, the stored ID 4242 follows it, and the server's 555 then replaces the
    // stored ID.
    EXPECT_EQ(sent.at(439), char(1));
    EXPECT_EQ(sent.mid(440, 4), le32(4242));
    EXPECT_EQ(Registry.readInteger(User, QStringLiteral("User_ID")), 555u);
}

TEST_F(Wizard, StoredEmptyCountrySelectsTheEmptyEntry) {
    storeRegistered(QString());
    auto f = make();
    f->show();
    // An empty stored country selects the empty entry right after Puerto Rico.
    EXPECT_EQ(f->CountryBox->currentIndex(),
              CountryEntries().indexOf(QStringLiteral("Puerto Rico")) + 1);
    f->hide();
    storeRegistered(QStringLiteral("Atlantis"));
    // Showing again reloads from the store; a name not in the list selects nothing.
    f->show();
    EXPECT_EQ(f->CountryBox->currentIndex(), -1);
    f->hide();
}

TEST_F(Wizard, UpdateWithoutAStoredIdIsNotSent) {
    storeRegistered(QStringLiteral("Algeria"));
    auto f = make();
    f->show();
    // The key is recreated empty after the wizard loaded its details, so the form is still in
    // update mode but User_ID is missing at Finish.
    Registry.deleteKey(User);
    Registry.openKey(User, true); // the key is there, its User_ID is not
    f->EditPassword->setText(QStringLiteral("secret"));
    f->FinishBtnClick();
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Invalid client ID"));
    // A short wait shows that no record went out at all.
    QTest::qWait(50);
    EXPECT_TRUE(Server.received.isEmpty());
    f->hide();
}

// A store that refuses every change while `failing` is set, as a hive whose file cannot be
// written does.
class FailingRegistry : public MemoryRegistry {
public:
    bool failing = false;

protected:
    bool changed() override { return !failing; }
};

// Finish pressed, then what happens before the answer: only the server's own answer to the one
// registration in flight may register the user, and the user is told when the outcome is not
// known.
TEST_F(Wizard, InterruptedRegistrationsNeverClaimWhatDidNotHappen) {
    enum class Then { SecondFinish, TimeOutThenLateAnswer, ServerCloses, ShortAnswer, OtherId };
    struct Case {
        const char* what;
        Then then;
        bool endsOK;
        bool toldUnknown; // "Registration not confirmed"
    };
    const Case cases[] = {
        {"second Finish while waiting", Then::SecondFinish, true, false},
        {"time-out, then the answer", Then::TimeOutThenLateAnswer, true, true},
        {"server closes without answering", Then::ServerCloses, false, true},
        {"answer shorter than its record", Then::ShortAnswer, false, true},
        {"answer of another ID", Then::OtherId, false, true},
    };
    Register_Response_Type accepted;
    accepted.UserId = 555;
    accepted.Status = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Registry.clear();
        Messenger.shown.clear();
        Server.received.clear();
        Server.connections = 0;
        Server.answer = nullptr; // the test answers by hand
        // Only the time-out case lets the 30 s run out (sped up); the others answer well within.
        const TimeSource time(c.then == Then::TimeOutThenLateAnswer ? 100.0 : 1.0);
        auto f = make(&time);
        type(*f, valid());
        // The wizard moves to page two before Finish, as a user would.
        f->NextBtnClick();
        f->show();
        f->FinishBtnClick();
        // The first and only record has reached the fake.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Server.received.size() == 1; }, 5000));
        QTcpSocket* first = Server.lastConnection();
        ASSERT_NE(first, nullptr);
        // While waiting for the answer, Finish and Cancel are both disabled.
        EXPECT_FALSE(f->FinishBtn->isEnabled());
        EXPECT_FALSE(f->CancelBtn->isEnabled());

        switch (c.then) {
        case Then::SecondFinish:
            // The second Finish must send nothing; the totals below require one record on one
            // connection.
            f->FinishBtnClick();
            QTest::qWait(100);
            first->write(accepted.encode());
            break;
        case Then::TimeOutThenLateAnswer:
            // 30 s nominal; the wizard then tells and offers Finish again.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 5000));
            // After the time-out (30000 / 100 = 300 ms) the user has been told, Finish works again
            // and nothing is stored. The late answer on the same connection still registers the
            // user and closes the wizard.
            EXPECT_TRUE(f->FinishBtn->isEnabled());
            EXPECT_FALSE(Registry.keyExists(User));
            first->write(accepted.encode());
            break;
        case Then::ServerCloses:
            // The connection ends with no answer at all.
            first->close();
            break;
        case Then::ShortAnswer: {
            QByteArray cut = accepted.encode().left(16);
            // Only the low byte of the size is set, to 16: the head alone.
            cut[4] = 16; // Size 16: the head alone
            first->write(cut);
            break;
        }
        case Then::OtherId: {
            QByteArray other = accepted.encode();
            other[0] = 3;
            // A different id at the front, cut to 52 bytes, with 52 in the size's low byte.
            first->write(other.left(52).replace(4, 1, QByteArray(1, char(52))));
            break;
        }
        }
        if (c.endsOK) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }, 5000));
            EXPECT_EQ(f->result(), mrOK);
            EXPECT_EQ(Registry.readInteger(User, QStringLiteral("User_ID")), 555u);
        } else {
            // Wait for the "not confirmed" box; a further 100 ms shows the wizard stays open and
            // unregistered.
            ASSERT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 5000));
            QTest::qWait(100);
            EXPECT_TRUE(f->isVisible());
            EXPECT_FALSE(Registry.keyExists(User));
            EXPECT_TRUE(f->FinishBtn->isEnabled());
            EXPECT_TRUE(f->CancelBtn->isEnabled());
        }
        EXPECT_EQ(Server.receivedWithId(66).size(), 1) << "one registration sent";
        // Every case, including a second Finish or a late answer, used a single connection.
        EXPECT_EQ(Server.connections, 1);
        QStringList captions;
        for (const auto& box : Messenger.shown)
            captions << box.caption;
        EXPECT_EQ(captions, c.toldUnknown
                                ? QStringList{QStringLiteral("Registration not confirmed")}
                                : QStringList{});
        f->hide();
    }
}

TEST_F(Wizard, DetailsTheServerAcceptedButThatCannotBeStoredAreNotCalledRegistered) {
    FailingRegistry failing;
    auto f = std::make_unique<TUserForm>(UserRegistration::Collaborators{
        failing, Messenger, Time, [] { return QStringLiteral("127.0.0.1"); },
        [this](const QString& area) { AreaCodes.append(area); }, [](bool) {}});
    f->setPort(Server.port());
    type(*f, valid());
    f->show();
    // The store starts failing after the form is filled, so the server accepts details that cannot
    // be written.
    failing.failing = true;
    f->FinishBtnClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Messenger.shown.isEmpty(); }, 5000));
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Details not stored"));
    EXPECT_EQ(Messenger.shown[0].kind, mkError);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->EditNickName->text(), QStringLiteral("kiki")); // the data stays
    EXPECT_FALSE(failing.keyExists(User)) << "a half-written key would read as registered";
    // The area callback runs only after the details are stored.
    EXPECT_TRUE(AreaCodes.isEmpty());

    // Writable again: Finish stores what the server accepted, without registering twice.
    failing.failing = false;
    // The second Finish stores the answer kept from the first. No second record is sent and no new
    // box is shown.
    f->FinishBtnClick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }, 5000));
    EXPECT_EQ(f->result(), mrOK);
    EXPECT_EQ(failing.readInteger(User, QStringLiteral("User_ID")), 555u);
    EXPECT_EQ(failing.readString(User, QStringLiteral("Nick_Name")), QStringLiteral("kiki"));
    EXPECT_EQ(Server.receivedWithId(66).size(), 1);
    EXPECT_EQ(Messenger.shown.size(), 1);
}

class Check : public ::testing::Test {
protected:
    // The wizard lambda counts its runs and, when WizardOK is set, creates the user key to stand
    // for a completed registration. The other callbacks record the Last ID handed on and count
    // program ends.
    RegistrationCheck make() {
        return RegistrationCheck({Registry, Messenger,
                                  [this] {
                                      ++Wizards;
                                      if (WizardOK)
                                          Registry.openKey(User, true);
                                      return WizardOK;
                                  },
                                  [this](qint32 id) { LastId = id; }, [this] { ++Ends; }});
    }
    TestLog Log;
    MemoryRegistry Registry;
    FakeMessenger Messenger;
    bool WizardOK = false;
    int Wizards = 0;
    int Ends = 0;
    qint32 LastId = -1;
};

TEST_F(Check, RegisteredUserGoesOnWithTheStoredLastId) {
    Registry.openKey(User, true);
    Registry.openKey(SettingsKeys::Application, true);
    Registry.writeInteger(SettingsKeys::Application, QStringLiteral("Last_ID"), 41);
    // An existing user key counts as registered: the check returns true and hands on Last_ID 41
    // without running the wizard.
    EXPECT_TRUE(make().CheckRegistered());
    EXPECT_EQ(LastId, 41);
    EXPECT_EQ(Wizards, 0);
    EXPECT_EQ(Log.count(QStringLiteral("already registered. Last ID 41")), 1);
    // Without a readable Last_ID the connect still goes on, from 0.
    Registry.deleteKey(SettingsKeys::Application);
    // Without Application's Last_ID the ID handed on is 0.
    EXPECT_TRUE(make().CheckRegistered());
    EXPECT_EQ(LastId, 0);
}

TEST_F(Check, FirstRegistrationWritesLastIdZeroSaysSoAndEndsTheProgram) {
    Registry.openKey(SettingsKeys::Application, true);
    Registry.writeInteger(SettingsKeys::Application, QStringLiteral("Last_ID"), 9);
    WizardOK = true;
    // A successful wizard still returns false. Last_ID is reset from 9 to 0, a notice says the
    // program will exit, and the end callback runs once.
    EXPECT_FALSE(make().CheckRegistered());
    EXPECT_EQ(Wizards, 1);
    EXPECT_EQ(Registry.readInteger(SettingsKeys::Application, QStringLiteral("Last_ID")), 0u);
    ASSERT_EQ(Messenger.shown.size(), 1);
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("registered"));
    EXPECT_EQ(Messenger.shown[0].text,
              QStringLiteral("You are now registered as a Nirvo service Client.\r\nNirvo will now "
                             "exit. Please disconnect from the internet and run Nirvo again."));
    EXPECT_EQ(Messenger.shown[0].kind, mkNotice);
    EXPECT_EQ(Ends, 1);
    EXPECT_EQ(Log.count(QStringLiteral("Not Registered. Registering.")), 1);
}

TEST_F(Check, CancelledWizardChangesNothing) {
    EXPECT_FALSE(make().CheckRegistered());
    EXPECT_EQ(Wizards, 1);
    EXPECT_EQ(Ends, 0);
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_FALSE(Registry.keyExists(SettingsKeys::Application));
    // The ID callback still runs, with 0, when the wizard is cancelled.
    EXPECT_EQ(LastId, 0);
}

} // namespace
