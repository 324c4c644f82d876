/*
 * Builds each line window on its own with a real Qt event loop and checks its texts, window flags,
 * focus and timing. The connecting window must resist closing while still reporting Cancel. The
 * disconnect window's countdown is driven by a fast clock. The password window must choose its
 * focus from the user name.
 */
#include "core/TimeSource.h"
#include "line/forms/TConnectingForm.h"
#include "line/forms/TDisconnectForm.h"
#include "line/forms/TPassForm.h"
#include "ui/TAnimation.h"
#include "ui/TImageButton.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(ConnectingWindow, HasNoTitleBarButtonsAndCancelStartsDisabled) {
    TConnectingForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Connecting..."));
    EXPECT_EQ(form.MsgLabel->text(), QStringLiteral("Connecting to the Nirvo Server..."));
    EXPECT_FALSE(form.CancelBtn->isEnabled());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowSystemMenuHint));

    form.show();
    // close() returns false when the close is refused, and the form stays visible.
    EXPECT_FALSE(form.close()) << "the user cannot close it";
    QTest::keyClick(&form, Qt::Key_Escape);
    EXPECT_TRUE(form.isVisible());
    // The animation's frame is polled for up to 2 s to see that it advances on its own once the
    // window is shown.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.Animate1->frame() > 0; }, 2000))
        << "the animation runs while shown";

    bool cancelled = false;
    QObject::connect(&form, &TConnectingForm::cancelled, [&] { cancelled = true; });
    form.CancelBtn->setEnabled(true);
    form.CancelBtn->click();
    EXPECT_TRUE(cancelled);
}

TEST(DisconnectWindow, CountdownInRoundedSecondsPastZeroAndAgainFromAnEmptyBar) {
    TimeSource fast(1000);
    TDisconnectForm form;
    // With the fast clock, one program second is one real millisecond, which is why the timer
    // interval checked below is 1.
    form.useClock(fast);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Disconnecting..."));
    EXPECT_EQ(form.MsgLabel->text(),
              QStringLiteral("Disconnecting from the Nirvo Server, Please wait..."));
    EXPECT_TRUE(form.SecondsLabel->text().isEmpty());
    EXPECT_FALSE(form.Timer.isActive());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowCloseButtonHint));

    struct Case {
        int ms;
        const char* seconds;
    } rounding[] = {{25000, "25"}, {27000, "27"}, {2499, "2"}, {2500, "3"}, {400, "0"}};
    for (const Case& c : rounding) {
        form.StartCountdown(c.ms);
        EXPECT_EQ(form.SecondsLabel->text(), QLatin1String(c.seconds)) << c.ms;
        EXPECT_EQ(form.ProgressBar1->maximum(), QString::fromLatin1(c.seconds).toInt());
        EXPECT_EQ(form.ProgressBar1->value(), 0);
    }
    form.show();
    form.StartCountdown(2000);
    EXPECT_EQ(form.Timer.interval(), 1) << "a second of the program's clock";
    // After 2000 ms the bar is full at 2, but the label keeps counting to -1, -2 and further.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.SecondsLabel->text().toInt() <= -2; }, 2000))
        << "the label goes on below zero";
    EXPECT_EQ(form.ProgressBar1->value(), 2) << "the bar stays full";

    // The next disconnect starts from an empty bar.
    form.StartCountdown(25000);
    // Restarting resets the bar's value to 0 even though the last countdown left it full.
    EXPECT_EQ(form.ProgressBar1->value(), 0);
    EXPECT_EQ(form.SecondsLabel->text(), QStringLiteral("25"));
    form.hide();
    // Hiding the window stops its timer.
    EXPECT_FALSE(form.Timer.isActive());
}

TEST(PassWindow, FocusGoesToThePasswordOnlyWhenTheUserNameIsKnown) {
    // An empty user name puts focus on the user-name field, while a known name ("joe") puts it on
    // the password; *user is false only for the empty string.
    for (const char* user : {"", "joe"}) {
        SCOPED_TRACE(user);
        TPassForm form;
        form.EditUserName->setText(QLatin1String(user));
        form.show();
        // Focus is only given inside the active window, so the test makes the form active and
        // waits for that before reading focusWidget.
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_EQ(QApplication::focusWidget(), *user ? form.EditPassword : form.EditUserName);
        EXPECT_EQ(form.EditPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.EditUserName->accessibleName(), QStringLiteral("User Name:"));
        EXPECT_EQ(form.EditPassword->accessibleName(), QStringLiteral("Password:"));
        form.OKBtn->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
    }
}

} // namespace
