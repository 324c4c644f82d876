/*
 * Drives the application's message box end to end. First it shows boxes through ShowAppMessage,
 * both the free function and the WidgetMessenger member, while a MsgBoxAnswerer presses the button
 * queued for each title and records what it saw. Then it builds boxes with CreateAppMessage and
 * checks that the live widgets follow the same layout rules as MsgBoxGeometry: label at (56, 8),
 * width label + 102 with a floor of 115, and only the picture of the given kind shown. Last, it
 * checks the window flags, colour and font, and that only a button, not close or reject, ends the
 * box.
 */
#include "ui/TMsgForm.h"
#include "support/MsgBoxAnswerer.h"
#include "ui/AppMessageBox.h"
#include "ui/MsgBoxGeometry.h"
#include "ui/TImageButton.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace {

TEST(TMsgForm, OkAndCancelReturnTheirResults) {
    // Answers are queued before the boxes appear; each one pairs a title with the button to press.
    MsgBoxAnswerer answerer;
    answerer.expect(QStringLiteral("First"), MsgBoxAnswerer::OK);
    answerer.expect(QStringLiteral("Second"), MsgBoxAnswerer::Cancel);
    EXPECT_EQ(ShowAppMessage(QStringLiteral("First"), QStringLiteral("Proceed?\r\nReally?"),
                             mkQuestion, mbOKCancel),
              mrOK);
    EXPECT_EQ(ShowAppMessage(QStringLiteral("Second"), QStringLiteral("Proceed?"), mkQuestion,
                             mbOKCancel),
              mrCancel);
    ASSERT_EQ(answerer.seen().size(), 2);
    // The text is recorded as passed, "\r\n" line break included.
    EXPECT_EQ(answerer.seen()[0].text, QStringLiteral("Proceed?\r\nReally?"));

    // The same answerer also serves boxes raised through a WidgetMessenger; its answer is queued
    // just before the call.
    WidgetMessenger messenger;
    answerer.expect(QStringLiteral("Third"), MsgBoxAnswerer::OK);
    EXPECT_EQ(
        messenger.ShowAppMessage(QStringLiteral("Third"), QStringLiteral("Done."), mkNotice, mbOK),
        mrOK);
}

TEST(TMsgForm, BoxIsLaidOutFromItsText) {
    std::unique_ptr<TMsgForm> one(
        CreateAppMessage(QStringLiteral("One"), QStringLiteral("One line"), mkError, mbOK));
    EXPECT_EQ(one->MsgLabel->pos(), QPoint(56, 8));
    const int lineHeight = one->MsgLabel->height();
    // If font metrics made one line taller than 24 pixels, the fixed height of 72 checked below
    // would no longer hold, so the test stops here.
    ASSERT_LE(8 + lineHeight, 32) << "a single line is expected to end above the picture";
    EXPECT_EQ(one->size(),
              QSize(one->MsgLabel->width() + 102 < 115 ? 115 : one->MsgLabel->width() + 102, 72));
    // The OK button sits at the top of the 40-pixel strip, 72 − 40 = 32. Its 46×40 size is the
    // size ArtworkTest asks of "btn_ok".
    EXPECT_EQ(one->OKBtn->pos().y(), 72 - 40);
    EXPECT_EQ(one->OKBtn->size(), QSize(46, 40));
    EXPECT_FALSE(one->OKBtn->isHidden());
    EXPECT_TRUE(one->CancelBtn->isHidden());
    EXPECT_FALSE(one->ErrorBmp->isHidden());
    EXPECT_TRUE(one->NoticeBmp->isHidden());
    EXPECT_TRUE(one->QuesBmp->isHidden());
    EXPECT_TRUE(one->NewCallBmp->isHidden());

    // Three lines reach below the picture: the label bottom decides.
    std::unique_ptr<TMsgForm> three(CreateAppMessage(
        QStringLiteral("Three"), QStringLiteral("Line one\r\nLine two\r\nLine three"), mkQuestion,
        mbOKCancel));
    const int bottom = 8 + three->MsgLabel->height();
    ASSERT_GT(bottom, 32);
    // A bottom past 32 decides the height: 40 for the strip plus 10.
    EXPECT_EQ(three->height(), bottom + 50);
    EXPECT_FALSE(three->QuesBmp->isHidden());
    // The widget's real width is used here, so the test does not depend on the label width the
    // font produced.
    const int step = RoundHalfEven(three->width() / 3.0);
    EXPECT_EQ(three->OKBtn->x(), step - 23);
    EXPECT_EQ(three->CancelBtn->x(), 2 * step - 23);
}

TEST(TMsgForm, HasNoTitleBarButtonsAndIgnoresEscapeAndClose) {
    std::unique_ptr<TMsgForm> box(
        CreateAppMessage(QStringLiteral("Stay"), QStringLiteral("Text"), mkNewCall, mbOKCancel));
    const Qt::WindowFlags flags = box->windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_TRUE(flags & Qt::WindowTitleHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(255, 204, 102));
    EXPECT_EQ(box->MsgLabel->font().family(), QStringLiteral("Verdana"));
    EXPECT_EQ(box->MsgLabel->font().pointSize(), 8);

    // close() and reject() must both leave the box shown; only the OK button hides it, and the
    // dialog result is then mrOK.
    box->show();
    box->close();
    box->reject();
    EXPECT_TRUE(box->isVisible());
    box->OKBtn->click();
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(box->result(), mrOK);
}

} // namespace
