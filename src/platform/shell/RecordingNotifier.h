#pragma once

#include "platform/shell/Notifier.h"

// Records each notification, keeping its callback so a test can pick one of its actions.
class RecordingNotifier : public Notifier {
public:
    struct Sent {
        QString summary;
        QString body;
        QList<NotifierAction> actions;
        std::function<void(const QString& key)> picked;
    };
    void notify(const QString& summary, const QString& body, const QList<NotifierAction>& actions,
                std::function<void(const QString& key)> picked) override {
        sent.append({summary, body, actions, std::move(picked)});
    }
    QList<Sent> sent;
};
