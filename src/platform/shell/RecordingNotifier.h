/*
 * A Notifier for tests that appends every notification to sent and returns its 1-based position as
 * the handle. close() uses that handle to mark the entry closed.
 */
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
        bool closed = false;
    };
    quint64 notify(const QString& summary, const QString& body,
                   const QList<NotifierAction>& actions,
                   std::function<void(const QString& key)> picked) override {
        sent.append({summary, body, actions, std::move(picked)});
        return quint64(sent.size());
    }
    void close(quint64 notification) override {
        // Handles outside 1..sent.size(), including 0, are ignored, just as close() does nothing
        // for a notification already gone.
        if (notification > 0 && notification <= quint64(sent.size()))
            sent[qsizetype(notification - 1)].closed = true;
    }
    QList<Sent> sent;
};
