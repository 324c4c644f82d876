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
    virtual void notify(const QString& summary, const QString& body,
                        const QList<NotifierAction>& actions,
                        std::function<void(const QString& key)> picked) = 0;
};
