/*
 * Adapts the message box to AppNotice. WidgetNotices builds a hidden TMsgForm on its parent and
 * wraps it in a WidgetNotice. Logic then shows it modally or not, closes it with OK or hides it,
 * and frees it by dropping the notice.
 */
#include "ui/AppNoticeBox.h"

#include "ui/AppMessageBox.h"
#include "ui/TMsgForm.h"

#include <QPointer>

namespace {

class WidgetNotice : public AppNotice {
public:
    explicit WidgetNotice(TMsgForm* box) : Box(box) {}
    ~WidgetNotice() override {
        // A modal showing still running further up the stack ends first; the box goes once
        // its event loop has returned.
        if (Box) {
            Box->hide();
            Box->deleteLater();
        }
    }
    int showModal() override {
        if (!Box)
            return mrCancel;
        QPointer<TMsgForm> box(Box);
        const int result = box->exec();
        // Any result other than mrOK counts as Cancel, including a box closed from outside.
        return result == mrOK ? mrOK : mrCancel;
    }
    void showModeless() override {
        if (Box)
            Box->show();
    }
    bool isOnScreen() const override { return Box && Box->isVisible(); }
    void closeWithOK() override {
        if (Box && Box->isVisible())
            Box->done(mrOK);
    }
    void hide() override {
        if (Box)
            Box->hide();
    }

private:
    // The QPointer becomes null if the box is deleted elsewhere, for instance with its parent.
    // That is why every method checks it before use.
    QPointer<TMsgForm> Box;
};

} // namespace

std::unique_ptr<AppNotice> WidgetNotices::CreateAppMessage(const QString& caption,
                                                           const QString& text, MsgKind kind,
                                                           MsgButtons buttons) {
    return std::make_unique<WidgetNotice>(
        ::CreateAppMessage(caption, text, kind, buttons, 0, Parent));
}
