#pragma once

#include "core/AppNotice.h"

class QWidget;

// The message box as a notice that logic keeps: a TMsgForm made hidden.
class WidgetNotices : public AppNoticeFactory {
public:
    explicit WidgetNotices(QWidget* parent = nullptr) : Parent(parent) {}
    std::unique_ptr<AppNotice> CreateAppMessage(const QString& caption, const QString& text,
                                                MsgKind kind, MsgButtons buttons) override;

private:
    QWidget* Parent;
};
