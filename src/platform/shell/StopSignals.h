#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

// The signals that ask a desktop program to stop (SIGTERM when the session ends, SIGHUP when its
// terminal goes, SIGINT for Ctrl-C), delivered as a Qt signal on the thread that made the object
// rather than in a signal handler, where almost nothing may be done. Only one instance may exist.
class StopSignals : public QObject {
    Q_OBJECT
public:
    // Catches each of `which` from now on. When the process-wide handlers cannot be set up, or
    // another instance exists, active() is false and nothing is caught.
    explicit StopSignals(std::initializer_list<int> which, QObject* parent = nullptr);
    ~StopSignals() override;
    bool active() const { return Notifier != nullptr; }

Q_SIGNALS:
    void stopRequested(int signal);

private:
    void readPending();

    QSocketNotifier* Notifier = nullptr;
    QList<int> Caught;
};
