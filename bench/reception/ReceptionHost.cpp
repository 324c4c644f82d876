// The program's receiving side without its windows: the record port, the stream port, the notice
// journal, start-up recovery and the filing of messages, put together as the main window puts
// them together. The soak and kill-campaign scripts drive it from outside.
// Usage: reception_host <data folder> <record port> <stream port>
// Prints "ready" once both ports listen and "filed <number> <stored>" for every message, the
// notices left waiting at start ("waiting <number> [held]") and each notice ("notice <number>
// <kept>").
#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/TimeSource.h"
#include "messages/arrival/ArrivalHost.h"
#include "messages/arrival/MessageArrival.h"
#include "messages/arrival/ReceptionRecovery.h"
#include "messages/listen/ListenerHooks.h"
#include "messages/listen/PendingNoticeQueue.h"
#include "messages/listen/RecordListener.h"
#include "messages/reception/StreamMessageServer.h"
#include "messages/vox/TVoxConv.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "server/transport/LogBudget.h"
#include "settings/LiveSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>

namespace {

class Host : public ArrivalHost, public ListenerHooks, public AppMessenger {
public:
    Host(QString inbox, PendingNoticeQueue& notices) : Inbox(std::move(inbox)), Notices(notices) {}
    void SetCanDisconnect(bool) override {}
    void ShowNewMessageIcon() override {}
    void SelectFolderByName(const QString&) override {}
    QString InboxDir() const override { return Inbox; }
    void AddMessageItem(const Call_Info_Type&, const QString&, const QString&) override {}
    void AnnounceMessage(const Phone_Number_Type&, const Call_Data_Type&) override {}
    void PopUpMainWindow() override {}

    bool onMessageNotice(const Message_Notice_Type& notice) override {
        const bool kept = Notices.append(notice);
        std::printf("notice %d %d\n", notice.MsgNumber, kept ? 1 : 0);
        std::fflush(stdout);
        return kept;
    }
    void onServerUp() override {}
    void onTextMessage(const QString&) override {}
    void onVersion(const Version_Type&, const QHostAddress&) override {}
    void onIncomingCall(const Incoming_Call_Type&, QTcpSocket*) override {}
    void onIncomingCallEnd(const Incoming_Call_End_Type&) override {}

    int ShowAppMessage(const QString& caption, const QString& text, MsgKind, MsgButtons,
                       int) override {
        std::printf("box %s: %s\n", qPrintable(caption), qPrintable(text));
        std::fflush(stdout);
        return mrOK;
    }

private:
    QString Inbox;
    PendingNoticeQueue& Notices;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: reception_host <data folder> <record port> <stream port>\n");
        return 2;
    }
    const QString dat = QDir(args[1]).absolutePath();
    const QString calls = dat + QStringLiteral("/calls");
    const QString inbox = calls + QStringLiteral("/inbox/");
    QDir().mkpath(inbox);
    ActivityLog log;
    // One log per run: the campaign kills and restarts the host many times.
    log.open(dat + QStringLiteral("/log-%1.txt").arg(QCoreApplication::applicationPid()));
    InstallActivityLog(&log);

    const TimeSource time;
    LogBudget netLog(time);
    PendingNoticeQueue notices;
    Host host(inbox, notices);
    MemoryRegistry registry;
    const QString appKey = QStringLiteral("Software\\Nirvo\\Application");
    registry.openKey(appKey, true);
    FakeSoundPlayer ring;
    TVoxConv converter;
    LiveSettings settings;
    settings.Ring = false;
    settings.Notify = 2;

    // Both ports listen before anything else, the voice port first (a sender that found the
    // record port listening then finds the voice port too), and are read only once what the last
    // run left is done, as the program starts.
    const quint64 run = PendingNoticeQueue::newRunId();
    StreamServerOptions options;
    options.runTag = PendingNoticeQueue::runText(run);
    StreamMessageServer streams(calls, time, options);
    streams.setLogLine([&](const QString& line) { netLog.write(line); });
    streams.holdConnections(true);
    if (!streams.listen(QHostAddress::LocalHost, quint16(args[3].toUInt()))) {
        std::fprintf(stderr, "cannot listen for streams\n");
        return 1;
    }
    RecordListener records(host, time);
    records.server().setLogLine([&](const QString& line) { netLog.write(line); });
    records.server().holdConnections(true);
    streams.setBeforeAccept([&] { return records.server().takeWaitingConnections(); });
    if (!records.listen(quint16(args[2].toUInt()), QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen for records\n");
        return 1;
    }

    MessageArrival arrival({host, notices, registry, host, ring, converter,
                            [&]() -> const LiveSettings& { return settings; },
                            [] { return QStringList{QStringLiteral("Random")}; },
                            dat + QStringLiteral("/rings"), [](int) { return 0; },
                            [&](const QString& line) { netLog.write(line); },
                            calls + QStringLiteral("/unfiled"),
                            [&](quint64 mark) { return records.server().hasUnreadInput(mark); }});
    QObject::connect(&arrival, &MessageArrival::messageFiled, [](qint32 number, bool stored) {
        std::printf("filed %d %d\n", number, stored ? 1 : 0);
        std::fflush(stdout);
    });

    notices.openJournal(calls + QStringLiteral("/pending-notices.dat"), run);
    const ReceptionRecovery::Result recovered = ReceptionRecovery{
        inbox,
        calls + QStringLiteral("/unfiled"),
        notices,
        converter,
        [&](qint32 number) {
            registry.writeInteger(appKey, QStringLiteral("Last_ID"), quint32(number));
        },
        ReceptionRecovery::leftovers(streams),
        calls + QStringLiteral("/notices-without-sound.txt"),
        [&](const QString& line) {
            netLog.write(line);
        }}.run();
    QObject::connect(&streams, &StreamMessageServer::messageReceived, &arrival,
                     &MessageArrival::NMStrmServ1MSG);
    QObject::connect(&streams, &StreamMessageServer::streamLost, &arrival,
                     &MessageArrival::StreamLost);
    for (const PendingNoticeQueue::Entry& entry : notices.entries())
        std::printf("waiting %d%s\n", entry.notice.MsgNumber, entry.run == run ? " held" : "");
    for (const QString& path : recovered.streams) {
        ReceivedStream leftover;
        leftover.dataPath = path;
        leftover.dataSize = QFileInfo(path).size();
        arrival.NMStrmServ1MSG(leftover);
    }
    records.server().holdConnections(false);
    streams.holdConnections(false);
    std::printf("ready\n");
    std::fflush(stdout);
    const int code = app.exec();
    InstallActivityLog(nullptr);
    return code;
}
