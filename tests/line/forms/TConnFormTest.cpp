/*
 * Drives the connection dialog attached to the line sequence of LineFixture, whose simulated
 * dial-up link, presence, messenger and log record what the dialog sets off. The list entries and
 * selected index come from callbacks that read this fixture's fields, so a test can change them
 * between showings. The tests cover captions and help, Alt shortcuts, how the status bar looks
 * while the dialog is disabled, and closing. They also follow a connect through the connecting
 * window and a disconnect through the countdown window.
 */
#include "line/forms/TConnForm.h"
#include "line/forms/TConnectingForm.h"
#include "line/forms/TDisconnectForm.h"
#include "line/forms/TPassForm.h"
#include "line/sequences/LineFixture.h"
#include "platform/dialup/DialupLink.h"
#include "ui/TImageButton.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

namespace {

// The dialog showing a line over fakes.
class ConnForm : public LineFixture {
protected:
    // The base SetUp runs first so that seq() exists before the form is attached to it. The
    // callbacks capture this and read entries and index only when called.
    void SetUp() override {
        LineFixture::SetUp();
        shownBy = &form;
        form.connectionEntries = [this] { return entries; };
        form.connectionIndex = [this] { return index; };
        form.attach(seq());
    }
    void TearDown() override {
        // The form is hidden before the base teardown, so it is no longer shown when the base
        // fixture tears down.
        form.hide();
        LineFixture::TearDown();
    }

    QStringList entries{QStringLiteral("Home"), QStringLiteral("ISP")};
    // Index 1 selects "ISP", the entry that the connect test scripts and the password test sets
    // up.
    int index = 1;
    TConnForm form;
};

TEST_F(ConnForm, ControlsAreThere) {
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Nirvo Internet Dialer"));
    // The help button emits helpWanted with the same context number, 140.
    EXPECT_EQ(form.property("helpContext").toInt(), 140);
    EXPECT_EQ(form.Label1->text(), QStringLiteral("Connect to the Internet &Using:"));
    EXPECT_EQ(form.ConnBox->toolTip(), QStringLiteral("Available ISP Connections"));
    EXPECT_EQ(form.ConnBox->accessibleName(), QStringLiteral("Connect to the Internet Using:"));
    EXPECT_EQ(form.StatusBar1->toolTip(), QStringLiteral("Connection Status"));
    for (const char* name :
         {"ConnBox", "OKBtn", "CancelBtn", "ManualBtn", "BitBtn1", "HelpBtn", "StatusBar1"})
        EXPECT_NE(form.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed-size dialog";

    QSignalSpy props(&form, &TConnForm::propertiesWanted);
    QSignalSpy help(&form, &TConnForm::helpWanted);
    form.BitBtn1->click();
    form.HelpBtn->click();
    EXPECT_EQ(props.count(), 1);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help[0][0].toInt(), 140);
    form.ManualBtn->click();
    // Manual is passed straight to presence as "ManualConnection", with no dial.
    EXPECT_EQ(presence.calls, QStringList{"ManualConnection"});
}

TEST_F(ConnForm, AltAndTheUnderlinedLetterClicksItsButton) {
    // No entry: OK only shows its box, so every button can be pressed without dialling.
    entries.clear();
    index = -1;
    const struct {
        Qt::Key key;
        TImageButton* button;
        const char* caption;
    } cases[] = {{Qt::Key_O, form.OKBtn, "OK"},
                 {Qt::Key_C, form.CancelBtn, "Cancel"},
                 {Qt::Key_M, form.ManualBtn, "Manual"},
                 {Qt::Key_S, form.BitBtn1, "Setup"},
                 {Qt::Key_H, form.HelpBtn, "Help"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        // The words shown stay the same; only the letter's marker is added.
        EXPECT_EQ(QString(c.button->text()).remove(QLatin1Char('&')), QLatin1String(c.caption));
        EXPECT_EQ(c.button->toolTip(), QLatin1String(c.caption));
        // Fresh spies are made on every pass, so each shortcut's counts start at zero.
        std::vector<std::unique_ptr<QSignalSpy>> clicks;
        for (const auto& other : cases)
            clicks.push_back(std::make_unique<QSignalSpy>(other.button, &QAbstractButton::clicked));
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        QTest::keyClick(&form, c.key, Qt::AltModifier);
        // A shortcut clicks as the mouse would, after showing the button pressed for a moment.
        EXPECT_TRUE(QTest::qWaitFor([&] { return clicks[&c - cases]->count() > 0; }));
        for (const auto& other : cases)
            EXPECT_EQ(clicks[&other - cases]->count(), &other == &c ? 1 : 0) << other.caption;
    }
    form.show();
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // Alt+U comes from the "&Using" label and moves focus to the list rather than clicking a
    // button.
    QTest::keyClick(&form, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), form.ConnBox) << "the label's letter reaches the list";
}

TEST_F(ConnForm, ProgressTextsStayLegibleWhileTheDialogIsDisabled) {
    form.show();
    form.setStatusText(QStringLiteral("Connecting/Dialling (modem)"));
    const QImage enabled = form.StatusBar1->grab().toImage();
    form.setDialogEnabled(false);
    ASSERT_FALSE(form.StatusBar1->isEnabled());
    // Comparing grabbed pixels shows that the disabled status bar is drawn exactly as when it was
    // enabled.
    EXPECT_EQ(form.StatusBar1->grab().toImage(), enabled);
    // The buttons, by contrast, show that they cannot be used.
    EXPECT_FALSE(form.OKBtn->isEnabled());
}

TEST_F(ConnForm, ClosingHidesAndAsksForTheMainWindow) {
    QSignalSpy wanted(&form, &TConnForm::mainWindowWanted);
    form.show();
    // Either close() succeeds or the handler hides the form itself; both are accepted as long as
    // it ends up hidden.
    EXPECT_TRUE(form.close() || !form.isVisible());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(wanted.count(), 1);
    EXPECT_TRUE(logText().contains(" - Connform closed.\r\n"));

    form.show();
    // Cancel takes the same path as closing: the form hides and asks for the main window a second
    // time.
    form.CancelBtn->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(wanted.count(), 2);
}

TEST_F(ConnForm, EntriesAreCopiedOnEveryShowing) {
    form.show();
    EXPECT_EQ(form.ConnBox->count(), 2);
    EXPECT_EQ(form.ConnBox->currentText(), QStringLiteral("ISP"));
    form.hide();
    entries = {QStringLiteral("Other")};
    index = 0;
    // Showing the form again rereads the callbacks, so the list now holds only "Other".
    form.show();
    EXPECT_EQ(form.ConnBox->count(), 1);
    EXPECT_EQ(form.ConnBox->currentText(), QStringLiteral("Other"));
    form.hide();
    entries.clear();
    index = -1;
    form.show();
    form.OKBtn->click();
    EXPECT_EQ(captions(), QStringList{"No connection installed"});
}

TEST_F(ConnForm, OkConnectsTheChosenEntryThroughTheWindows) {
    // These are progress steps scripted for the entry's number, so the internet dial reports
    // progress before the connection is made.
    link.script[QStringLiteral("03 1234567")] = {{100, DialupState::OpenPort, 0},
                                                 {300, DialupState::ConnectDevice, 0}};
    form.show();
    bool cancelOffDuringForwarding = false;
    bool dialogOffDuringForwarding = false;
    // onDial runs as each number is dialled. During the forwarding code, both Cancel and the
    // dialog must be disabled, and the connecting window shows the server text.
    link.onDial = [&](const QString& number) {
        if (number == QStringLiteral("72#,123")) {
            cancelOffDuringForwarding = !form.connectingForm()->CancelBtn->isEnabled();
            dialogOffDuringForwarding = !form.isEnabled();
            EXPECT_EQ(form.connectingForm()->MsgLabel->text(),
                      QStringLiteral("Connecting to Nirvo Server..."));
            EXPECT_EQ(form.connectingForm()->windowTitle(), QStringLiteral("Dialing 72#,123..."));
        }
    };
    form.OKBtn->click();
    EXPECT_TRUE(cancelOffDuringForwarding);
    EXPECT_TRUE(dialogOffDuringForwarding);
    // The forwarding code is dialled before the entry's number.
    EXPECT_EQ(dialled(), (QStringList{"72#,123", "03 1234567"}));
    TConnectingForm* connecting = form.connectingForm();
    EXPECT_TRUE(connecting->isVisible());
    EXPECT_EQ(connecting->MsgLabel->text(), QStringLiteral("Connecting to the internet..."));
    EXPECT_EQ(connecting->windowTitle(), QStringLiteral("Dialing 03 1234567..."));
    ASSERT_TRUE(connecting->CancelBtn->isEnabled());
    // Cancel stays usable after the internet dial starts, even though the dialog's own buttons are
    // disabled.
    EXPECT_TRUE(connecting->CancelBtn->isEnabled()) << "usable while the dialog is disabled";
    ASSERT_TRUE(QTest::qWaitFor([&] { return seq().InternetConnected(); }, 2000));
    EXPECT_FALSE(form.OKBtn->isEnabled());
    EXPECT_FALSE(form.ManualBtn->isEnabled());
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("Connecting/Dialling"));
    // No override cursor may be left behind once the dial is under way.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the busy cursor is back to normal";

    connecting->CancelBtn->click();
    EXPECT_FALSE(connecting->isVisible());
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.OKBtn->isEnabled());
    EXPECT_TRUE(form.ManualBtn->isEnabled());
    EXPECT_EQ(form.StatusBar1->currentMessage(), QStringLiteral("Disconnected by user."));
    // Cancelling disconnects and dials the cancel code last, since the line was forwarded; the
    // countdown window has closed again by the end.
    EXPECT_EQ(dialled().last(), QStringLiteral("73#,"));
    EXPECT_FALSE(form.disconnectForm()->isVisible());
}

TEST_F(ConnForm, MissingPasswordAsksWithTheFocusOnThePassword) {
    // The entry has a user name but an empty password, which is what makes the dial ask for one.
    link.params.insert(QStringLiteral("ISP"), {QStringLiteral("joe"), QString(), {}, {}});
    QString focused;
    // DialInternet blocks in the password dialog's modal loop, so this zero-delay timer runs
    // inside that loop and finds the dialog as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* pass = qobject_cast<TPassForm*>(QApplication::activeModalWidget());
        ASSERT_NE(pass, nullptr);
        focused = pass->focusWidget() ? pass->focusWidget()->objectName() : QString();
        EXPECT_EQ(pass->windowTitle(), QStringLiteral("Internet Details"));
        EXPECT_EQ(pass->EditUserName->text(), QStringLiteral("joe"));
        pass->EditPassword->setText(QStringLiteral("typed"));
        pass->OKBtn->click();
    });
    tl().RAS1.PhoneNumber = QStringLiteral("555");
    seq().DialInternet(QStringLiteral("ISP"));
    EXPECT_EQ(focused, QStringLiteral("EditPassword"));
    // The typed password is stored back into the entry's parameters and is also used for the dial
    // itself.
    EXPECT_EQ(link.params.value(QStringLiteral("ISP")).Password, QStringLiteral("typed"));
    ASSERT_EQ(link.dials.size(), 1);
    EXPECT_EQ(link.dials[0].password, QStringLiteral("typed"));
}

TEST_F(ConnForm, DisconnectShowsTheCountdownWindowWhileCancelling) {
    // With forwarding on, DisconnectAll has a cancel code to dial, and onDial samples the
    // countdown window at that moment.
    state().SetFollowMeOn(true);
    bool shownAtDial = false;
    int barAtDial = 0;
    int secondsAtDial = 0;
    link.onDial = [&](const QString&) {
        shownAtDial = form.disconnectForm()->isVisible();
        barAtDial = form.disconnectForm()->ProgressBar1->maximum();
        secondsAtDial = form.disconnectForm()->SecondsLabel->text().toInt();
    };
    EXPECT_TRUE(form.DisconnectAll());
    EXPECT_TRUE(shownAtDial);
    // The bar maximum of 25 is the 25000 ms countdown in whole seconds; a label already below 25
    // shows the countdown was running before the dial.
    EXPECT_EQ(barAtDial, 25);
    EXPECT_LT(secondsAtDial, 25) << "counting down through the modem resets";
    EXPECT_FALSE(form.disconnectForm()->isVisible());
    EXPECT_FALSE(form.disconnectForm()->Timer.isActive()) << "hiding stops the countdown";
}

} // namespace
