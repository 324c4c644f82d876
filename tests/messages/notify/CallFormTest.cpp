// The real announcement window: its make-up, and the queue driving it with messages on disk.
#include "messages/notify/forms/TCallForm.h"
#include "ui/TImageButton.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

// The frame is customised with no close, minimise, maximise or help buttons, so the user cannot
// dismiss it through the frame. The background must be exactly (255, 204, 102).
TEST(TCallFormTest, IsTheSmallNonModalWindowWithTwoPictureButtons) {
    TCallForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Incoming Call"));
    EXPECT_FALSE(form.isModal());
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(255, 204, 102));

    // The test finds the label by object name and checks it is the same widget as the public
    // MsgLabel member, so the two cannot drift apart.
    auto* label = form.findChild<QLabel*>(QStringLiteral("MsgLabel"));
    ASSERT_EQ(label, form.MsgLabel);
    EXPECT_TRUE(label->wordWrap());
    EXPECT_EQ(label->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(label->size(), QSize(265, 49));
    auto* picture = form.findChild<QLabel*>(QStringLiteral("NewCallBmp"));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->pixmap().isNull());
    // The picture must lie left of the label. Each button must sit below the label and end within
    // the form's height.
    EXPECT_LE(picture->geometry().right(), label->geometry().left());
    for (const char* name : {"OKBtn", "CancelBtn"}) {
        auto* button = form.findChild<TImageButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->geometry().top(), label->geometry().bottom()) << name;
        EXPECT_LE(button->geometry().bottom(), form.height()) << name;
    }
}

TEST(TCallFormTest, AnAnnouncementIsShownWithoutTakingTheKeyboard) {
    // The window system is asked to leave the keyboard where the user types (the offscreen
    // platform of the tests activates every window it shows, so the request is what is checked).
    TCallForm form;
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating));
    QList<int> answers;
    // ask shows the form and keeps the callback. Until a button or key answers, the callback does
    // not run.
    form.ask(QStringLiteral("text"), [&](int reply) { answers.append(reply); });
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.testAttribute(Qt::WA_ShowWithoutActivating)) << "lost on showing";
    EXPECT_TRUE(answers.isEmpty());
}

TEST(TCallFormTest, EachButtonSetsReplyAndHidesAndOnlyTheyCloseIt) {
    TCallForm form;
    const struct {
        const char* how;
        int reply;
        std::function<void(TCallForm&)> act;
    } cases[] = {
        {"OK", 1, [](TCallForm& f) { QTest::mouseClick(f.OKBtn, Qt::LeftButton); }},
        {"Cancel", 2, [](TCallForm& f) { QTest::mouseClick(f.CancelBtn, Qt::LeftButton); }},
        {"Enter", 1, [](TCallForm& f) { QTest::keyClick(&f, Qt::Key_Return); }},
        {"Escape", 2, [](TCallForm& f) { QTest::keyClick(&f, Qt::Key_Escape); }},
    };
    // One form is reused for every case, so each ask must reset Reply to 0 after the previous
    // case's answer. close() returns false and the form stays visible, because only the buttons
    // and keys may end a question.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        QList<int> answers;
        form.ask(QStringLiteral("text"), [&](int reply) { answers.append(reply); });
        EXPECT_EQ(form.Reply, 0);
        EXPECT_TRUE(form.isVisible());
        EXPECT_FALSE(form.close()) << "a close request is no answer";
        EXPECT_TRUE(form.isVisible());
        c.act(form);
        // OK and Enter reply 1; Cancel and Escape reply 2. The callback fires exactly once with
        // that value, and the form hides.
        EXPECT_EQ(form.Reply, c.reply);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(answers, QList<int>{c.reply});
    }
}

namespace {

// Messages 42, 43 and 44 stored unread in an inbox folder.
class AnnouncedInbox : public ::testing::Test {
protected:
    // Each message gets an info file with the unread extension. Its caller is "03" plus "12345"
    // plus the number, so message 42 becomes 031234542.
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Inbox = Dir.path() + QStringLiteral("/inbox/");
        ASSERT_TRUE(QDir().mkpath(Inbox));
        for (qint32 n : {42, 43, 44}) {
            Call_Info_Type info;
            info.MsgNumber = n;
            info.Caller = Phone_Number_Type(QStringLiteral("03"), QStringLiteral("12345%1").arg(n));
            ASSERT_TRUE(WriteInfoFile(Inbox, info, UnreadExtension));
        }
    }
    // The test's message data uses the same caller and folder as the files written in SetUp, so
    // marking one read acts on those files.
    Call_Data_Type message(qint32 n) const {
        return Call_Data_Type(
            n, UnreadExtension, Inbox, 46000.0,
            Phone_Number_Type(QStringLiteral("03"), QStringLiteral("12345%1").arg(n)));
    }
    // A message counts as unread only if its unread file exists and no read file does, so a
    // half-done rename fails the check.
    bool unread(qint32 n) const {
        return QFile::exists(Inbox + MessageFileName(n) + UnreadExtension) &&
               !QFile::exists(Inbox + MessageFileName(n) + ReadExtension);
    }

    QTemporaryDir Dir;
    QString Inbox;
};

} // namespace

TEST_F(AnnouncedInbox, TheWindowAnswersEachAnnouncementInTurn) {
    TCallForm form;
    QStringList played;
    int reloads = 0;
    // The phonebook knows only 031234543, which is message 43, so that is the only question that
    // shows a name.
    MessageAnnouncer announcer(
        form,
        [](const QString& number) {
            return number == QStringLiteral("031234543") ? QStringLiteral("Dana Levi") : QString();
        },
        [&](const Call_Data_Type& m) {
            // Playing marks the message read, as the player does.
            Call_Data_Type copy = m;
            // The copy is marked read before its wave name is recorded. Only messages answered
            // with "now" change on disk.
            MarkRead(copy);
            played.append(copy.GetWavName());
        },
        [&] { ++reloads; });

    // All three messages are announced before any answer. The first one shows, and the other two
    // wait in arrival order.
    for (qint32 n : {42, 43, 44})
        announcer.AnnounceMessage(message(n).Caller, message(n));
    ASSERT_TRUE(form.isVisible());
    EXPECT_EQ(form.MsgLabel->text(), QStringLiteral("You have a new telephone message from "
                                                    "031234542 (unknown). Would you like to hear "
                                                    "it now?"));
    // Cancel on 42 plays nothing, and the form comes straight back with 43.
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    ASSERT_TRUE(form.isVisible()) << "the next one follows";
    EXPECT_EQ(form.MsgLabel->text(), QStringLiteral("You have a new telephone message from "
                                                    "031234543 (Dana Levi). Would you like to "
                                                    "hear it now?"));
    // Reply was reset to 0 for the new question, even though 42 was just answered with 2.
    EXPECT_EQ(form.Reply, 0);
    // OK on 43 plays it, which marks it read and triggers the single reload.
    QTest::mouseClick(form.OKBtn, Qt::LeftButton);
    ASSERT_TRUE(form.isVisible());
    EXPECT_TRUE(form.MsgLabel->text().contains(QStringLiteral("031234544 (unknown)")));
    QTest::mouseClick(form.CancelBtn, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_FALSE(announcer.NoticeBusy());

    EXPECT_EQ(played, QStringList{QStringLiteral("00000043.wav")});
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(unread(42));
    EXPECT_FALSE(unread(43));
    // 43's read file now exists, while 42 and 44, answered with Cancel, keep only their unread
    // files.
    EXPECT_TRUE(QFile::exists(Inbox + QStringLiteral("00000043.cxo")));
    EXPECT_TRUE(unread(44));
}
