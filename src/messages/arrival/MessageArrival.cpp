#include "messages/arrival/MessageArrival.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "messages/arrival/ArrivalHost.h"
#include "messages/listen/PendingNoticeQueue.h"
#include "messages/store/CallData.h"
#include "messages/vox/TVoxConv.h"
#include "platform/registry/Registry.h"
#include "platform/sound/RingChoice.h"
#include "platform/sound/SoundPlayer.h"
#include "settings/LiveSettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

ArrivalHost::~ArrivalHost() = default;

namespace {
const QString ApplicationKey = QStringLiteral("Software\\Nirvo\\Application");
constexpr int VoiceRate = 6000;
} // namespace

struct MessageArrival::Current {
    Message_Notice_Type notice;
    QString inbox;
    QString voxPath;
    bool quiet = false;
};

MessageArrival::MessageArrival(Collaborators collaborators, QObject* parent)
    : QObject(parent), C(std::move(collaborators)) {
    Later.setSingleShot(true);
    Later.setInterval(1);
    connect(&Later, &QTimer::timeout, this, &MessageArrival::startNext);
    connect(&C.sound, &SoundPlayer::finished, this, [this] {
        if (!WaitingForRing)
            return;
        WaitingForRing = false;
        afterRing();
    });
}

MessageArrival::~MessageArrival() = default;

void MessageArrival::NMStrmServ1MSG(const ReceivedStream& message) {
    Queue.push_back(Arrived{message, {}});
    startNext();
}

void MessageArrival::StreamLost(const QString& reason) {
    Queue.push_back(Arrived{std::nullopt, reason});
    startNext();
}

void MessageArrival::log(const QString& line) const {
    if (C.log)
        C.log(line);
    else
        WriteLog(line);
}

// A lost stream uses up the oldest notice so that a real message's broken stream cannot shift
// every later message. But a stream that dies after its head may also come from anyone who can
// reach the port: when the next sound then finds no notice waiting, it is the sound that notice
// announced (or the sender's second try), and is filed under it, after a restart too.
void MessageArrival::lost(const QString& reason) {
    C.host.SetCanDisconnect(true);
    const std::optional<Message_Notice_Type> notice = C.notices.takeOldest();
    if (notice) {
        C.notices.keepTakenAsLost();
        log(QStringLiteral("Voice message %1 lost: %2").arg(notice->MsgNumber).arg(reason));
    } else
        log(QStringLiteral("A voice message without a notice was lost: ") + reason);
    Now = std::make_unique<Current>();
    Now->notice = notice.value_or(Message_Notice_Type{});
    finish(false, false);
}

void MessageArrival::keepUnfiled(const ReceivedStream& message) {
    // It was answered, so the sender counts it delivered: keep it where the user can find it,
    // but only a few, so that a peer sending sounds nobody announced cannot fill the disk.
    if (C.unfiledDir.isEmpty() || !QDir().mkpath(C.unfiledDir)) {
        QFile::remove(message.dataPath);
        log(QStringLiteral("Voice message from %1 arrived without a notice; dropped.")
                .arg(message.peerAddress.toString()));
        return;
    }
    const QDir dir(C.unfiledDir);
    const QString target =
        dir.filePath(QFileInfo(message.dataPath).completeBaseName() + QStringLiteral(".vox"));
    if (!QFile::rename(message.dataPath, target)) {
        QFile::remove(message.dataPath);
        log(QStringLiteral("Voice message from %1 arrived without a notice; dropped.")
                .arg(message.peerAddress.toString()));
        return;
    }
    const QFileInfoList kept =
        dir.entryInfoList({QStringLiteral("*.vox")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (qsizetype i = 0; i + MaxUnfiled < kept.size(); ++i)
        QFile::remove(kept[i].absoluteFilePath());
    log(QStringLiteral("Voice message from %1 arrived without a notice; kept as %2.")
            .arg(message.peerAddress.toString(), target));
}

void MessageArrival::startNext() {
    if (Busy || Queue.empty())
        return;
    // Taking a notice while the one sent before this sound is still unread would pair the sound
    // with an older notice, or with none, and shift every later message.
    const quint64 mark = Queue.front().stream ? Queue.front().stream->recordMark : 0;
    if (C.noticesUnread && mark != 0 && WaitsForNotices < MaxWaitsForNotices &&
        C.noticesUnread(mark)) {
        ++WaitsForNotices;
        Later.start();
        return;
    }
    if (WaitsForNotices >= MaxWaitsForNotices)
        log(QStringLiteral("A voice message waited in vain for the record port to fall quiet; it "
                           "takes the oldest notice now."));
    WaitsForNotices = 0;
    Busy = true;
    if (!Queue.front().stream) {
        lost(Queue.front().lostReason);
        return;
    }
    const ReceivedStream message = *Queue.front().stream;

    C.host.SetCanDisconnect(true);
    C.host.ShowNewMessageIcon();

    std::optional<Message_Notice_Type> notice = C.notices.takeOldest();
    if (!notice && (notice = C.notices.takeLost())) {
        log(QStringLiteral("Voice message %1 came after a stream that was lost in its place; filed "
                           "after all.")
                .arg(notice->MsgNumber));
    }
    if (!notice) {
        keepUnfiled(message);
        finish(false);
        return;
    }

    Now = std::make_unique<Current>();
    Now->notice = *notice;
    Now->inbox = C.host.InboxDir();
    Now->voxPath = Now->inbox + MessageFileName(notice->MsgNumber) + QStringLiteral(".vox");

    // The received data already lies in a file beside the Inbox: moving it is writing it whole.
    QFile::remove(Now->voxPath);
    if (!QFile::rename(message.dataPath, Now->voxPath)) {
        const bool copied = QFile::copy(message.dataPath, Now->voxPath);
        QFile::remove(message.dataPath);
        if (!copied) {
            WriteLog(QStringLiteral("Cannot write ") + Now->voxPath);
            finish(false);
            return;
        }
    }

    Now->quiet = C.fileQuietly && C.fileQuietly(Now->voxPath);
    const LiveSettings& settings = C.settings();
    if (settings.Ring && !Now->quiet) {
        WaitingForRing = true;
        C.sound.play(RingFilePath(C.ringsDir, C.ringList(), settings.RingType, C.randomBelow));
        return; // afterRing runs when the ring has ended
    }
    afterRing();
}

void MessageArrival::afterRing() {
    if (!Now)
        return;
    const Message_Notice_Type notice = Now->notice;
    const QString inbox = Now->inbox;
    const QString voxPath = Now->voxPath;

    C.host.SelectFolderByName(QStringLiteral("Inbox"));

    Call_Info_Type info;
    info.MsgNumber = notice.MsgNumber;
    info.Caller = notice.Caller;
    info.CallTime = notice.CallTime;
    QString error;
    // A number used again must not list an earlier message's sound under the new message, should
    // the new one's conversion fail.
    const QString wavPath = inbox + MessageFileName(notice.MsgNumber) + QStringLiteral(".wav");
    if (QFile::exists(wavPath) && !QFile::remove(wavPath)) {
        log(QStringLiteral("Cannot remove the earlier sound %1 of message %2; the message is not "
                           "filed.")
                .arg(wavPath)
                .arg(notice.MsgNumber));
        finish(false);
        return;
    }
    if (!WriteInfoFile(inbox, info, UnreadExtension, &error)) {
        WriteLog(QStringLiteral("Cannot write the info file of message %1: %2")
                     .arg(notice.MsgNumber)
                     .arg(error));
        finish(false);
        return;
    }
    // From here on the info file names the sound; the notice is used up. Any later, and a crash
    // between the sound's conversion and this point would bring the notice back at the next
    // start, to take the next message's sound.
    C.notices.filed();
    C.host.AddMessageItem(info, UnreadExtension, inbox);

    if (C.registry.openKey(ApplicationKey, false)) {
        C.registry.writeInteger(ApplicationKey, QStringLiteral("Last_ID"),
                                static_cast<quint32>(notice.MsgNumber));
    } else {
        C.messenger.ShowAppMessage(QStringLiteral("Registry doesn't exist"),
                                   QStringLiteral("Error: last call registry does not exist!"),
                                   mkError, mbOK);
    }

    if (!C.converter.Convert(voxPath, wavPath, VoiceRate, VoiceRate, &error)) {
        // The sound stays as VOX beside its info file; playing it will report the missing wave.
        WriteLog(QStringLiteral("Cannot convert ") + voxPath + QStringLiteral(": ") + error);
        finish(true);
        return;
    }
    QFile::remove(voxPath);

    const int notify = Now->quiet ? -1 : C.settings().Notify;
    // The next message may be filed while an announcement waits for the user.
    finish(true);
    if (notify == 0) {
        C.host.AnnounceMessage(notice.Caller,
                               Call_Data_Type(notice.MsgNumber, UnreadExtension, inbox,
                                              notice.CallTime, notice.Caller));
    } else if (notify == 1) {
        C.host.PopUpMainWindow();
    }
}

void MessageArrival::finish(bool stored, bool noticeUsedUp) {
    const qint32 number = Now ? Now->notice.MsgNumber : 0;
    Now.reset();
    if (noticeUsedUp)
        C.notices.filed();
    Queue.pop_front();
    Busy = false;
    Q_EMIT messageFiled(number, stored);
    if (!Queue.empty())
        QTimer::singleShot(0, this, &MessageArrival::startNext);
}
