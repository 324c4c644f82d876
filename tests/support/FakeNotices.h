#pragma once

#include "core/AppNotice.h"

#include <QStringList>
#include <functional>

// Notices that record what the program did with them. A modal showing runs `whileModal` (where
// a test lets the program act while the box is up), then counts as closed by the user unless the
// program closed it meanwhile.
class FakeNotice : public AppNotice {
public:
    FakeNotice(QString caption, QString text, QStringList& events, QList<FakeNotice*>& live)
        : Caption(std::move(caption)), Text(std::move(text)), Events(events), Live(live) {}
    ~FakeNotice() override;

    int showModal() override;
    void showModeless() override;
    bool isOnScreen() const override { return OnScreen; }
    void closeWithOK() override;
    void hide() override;

    QString Caption;
    QString Text;
    int modalShows = 0;
    int closedByProgram = 0;
    std::function<void()> whileModal;

private:
    QStringList& Events;
    QList<FakeNotice*>& Live;
    bool OnScreen = false;
};

// Outlives the notices it made.
class FakeNotices : public AppNoticeFactory {
public:
    std::unique_ptr<AppNotice> CreateAppMessage(const QString& caption, const QString& text,
                                                MsgKind kind, MsgButtons buttons) override;

    // The notice made with `caption` most recently (null when gone or never made).
    FakeNotice* find(const QString& caption) const;
    // "made|shown|modal|closed|hidden|freed <caption>", in order.
    QStringList events;

private:
    QList<FakeNotice*> Live;
};
