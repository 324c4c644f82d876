#pragma once

#include "core/AppMessage.h"

#include <QString>
#include <memory>

// A message box that logic keeps hold of while it is up: made hidden, shown modally or not, and
// closed by the program itself when what it reports is over (a notice that the server is down,
// closed when the server answers again).
class AppNotice {
public:
    virtual ~AppNotice();
    // Shows the box and returns when it is closed: mrOK or mrCancel.
    virtual int showModal() = 0;
    virtual void showModeless() = 0;
    virtual bool isOnScreen() const = 0;
    // Closes the box as if OK had been pressed; a modal showing then returns mrOK.
    virtual void closeWithOK() = 0;
    virtual void hide() = 0;
};

// Makes the boxes above (CreateAppMessage of the message box); tests plug in a recording fake.
class AppNoticeFactory {
public:
    virtual ~AppNoticeFactory();
    virtual std::unique_ptr<AppNotice> CreateAppMessage(const QString& caption, const QString& text,
                                                        MsgKind kind, MsgButtons buttons) = 0;
};
