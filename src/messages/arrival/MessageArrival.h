#pragma once

#include "messages/reception/ReceivedStream.h"
#include "server/records/ServerRecords.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class AppMessenger;
class ArrivalHost;
class PendingNoticeQueue;
class Registry;
class SoundPlayer;
class TVoxConv;
struct LiveSettings;

// Files each voice message whose sound has arrived: pairs it with the oldest pending notice,
// rings, writes the info file, lists it, remembers its number, converts the sound and announces
// it. Messages are handled one at a time in the order they arrived; the ring plays without
// blocking the window, and the steps after it run when it has ended.
class MessageArrival : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        ArrivalHost& host;
        PendingNoticeQueue& notices;
        Registry& registry;
        AppMessenger& messenger;
        SoundPlayer& sound;
        const TVoxConv& converter;
        std::function<const LiveSettings&()> settings;
        std::function<QStringList()> ringList; // ring files, then "Random"
        QString ringsDir;                      // dat/rings
        std::function<int(int)> randomBelow;
        // Where lines caused by received bytes go (a rationed log); WriteLog when empty.
        std::function<void(const QString&)> log = {};
        // Where a sound that has no notice to name it is kept (at most a few); deleted when empty.
        QString unfiledDir = {};
        // Whether a notice sent before a stream may still be on its way to the queue: a record
        // port connection up to the stream's recordMark has bytes not read yet. A sender need
        // not wait for its notice's connection to end before it sends the sound, so the sound
        // can be read first; it then waits until the notice sent before it is in the queue (a
        // few turns of the event loop at most). Notices sent after the stream's connection (a
        // sender that had its reply goes on) are not waited for.
        std::function<bool(quint64 recordMark)> noticesUnread = {};
        // Asked once the sound lies in the Inbox, before the ring: true files the message
        // without ring and announcement (it holds no speech).
        std::function<bool(const QString& voxPath)> fileQuietly = {};
    };
    // How many turns of the event loop a message waits at most for notices still unread, so
    // that a peer that keeps the record port busy cannot hold messages back.
    static constexpr int MaxWaitsForNotices = 200;
    // Sounds without a notice kept in unfiledDir; older ones go.
    static constexpr int MaxUnfiled = 20;

    explicit MessageArrival(Collaborators collaborators, QObject* parent = nullptr);
    ~MessageArrival() override;

    // One stream received whole (the data waits in its file; this class owns it from now on).
    void NMStrmServ1MSG(const ReceivedStream& message);
    // A stream whose head had come was dropped (too long, no disk room, stalled): its notice is
    // used up all the same, so every later message stays on its own notice.
    void StreamLost(const QString& reason);

    // Messages received and not yet filed (the one being filed included).
    int backlog() const { return int(Queue.size()); }

Q_SIGNALS:
    // A message was filed (or dropped); for tests and the demo.
    void messageFiled(qint32 msgNumber, bool stored);

private:
    void startNext();
    void afterRing();
    // `noticeUsedUp` false: the notice taken stays with the queue (a lost stream's).
    void finish(bool stored, bool noticeUsedUp = true);
    void lost(const QString& reason);
    void keepUnfiled(const ReceivedStream& message);
    void log(const QString& line) const;

    // A received stream, or (no stream) one lost for `lostReason`.
    struct Arrived {
        std::optional<ReceivedStream> stream;
        QString lostReason;
    };

    Collaborators C;
    std::deque<Arrived> Queue;
    QTimer Later;
    int WaitsForNotices = 0;
    bool Busy = false;
    bool WaitingForRing = false;
    // The notice of the message being filed and its stem path in the Inbox.
    struct Current;
    std::unique_ptr<Current> Now;
};
