#pragma once

#include <QList>
#include <QString>
#include <functional>

// A desktop notification beside the program's own windows: a summary, a body and the actions the
// user may pick from it (each a key and the label shown).
struct NotifierAction {
    QString key;
    QString label;
};

class Notifier {
public:
    virtual ~Notifier();
    // Shown without taking the keyboard; `picked` is called with the key of the action the user
    // chose, if any. Nothing happens, and nothing is told, where no notification service runs.
    // Summary and body are plain text. Returns what close() takes.
    virtual quint64 notify(const QString& summary, const QString& body,
                           const QList<NotifierAction>& actions,
                           std::function<void(const QString& key)> picked) = 0;
    // Takes the notification away (the question was answered elsewhere); its action no longer
    // comes. Nothing happens for one already gone.
    virtual void close(quint64 notification) = 0;
};
