#pragma once

#include "core/Commands.h"
#include "messages/arrival/ArrivalHost.h"
#include "messages/listen/ListenerHooks.h"
#include "messages/listen/PendingNoticeQueue.h"
#include "messages/vox/TVoxConv.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AppMessenger;
class IncomingCallHandler;
class LineState;
class LogBudget;
class MessageAnnouncer;
class Notifier;
class TCallForm;
class TPlayerBar;
class Media;
class MessageArrival;
class MessageBrowser;
class MessagePlayback;
class PhoneListView;
class PhonebookStore;
class RecordListener;
class Registry;
class SettingsModel;
class SoundPlayer;
class StreamMessageServer;
class ServiceWindow;
class TimeSource;

// Where the listening ports listen (tests use ephemeral ports).
struct ServicePorts {
    quint16 records = 2711;
    quint16 streams = 1912;
    quint16 presence = 2710;     // the server's, connected to
    quint16 registration = 2805; // the server's, connected to
    quint16 banner = 1812;
    quint16 picture = 7310;

    // Every listening port chosen by the system and the server's ports at 0 (nothing there), for
    // tests and tools that must not take or reach the real ports.
    static ServicePorts ephemeral() { return {0, 0, 0, 0, 0, 0}; }
};

// The ring and message players; null means the ones of the sound module (tests pass fakes).
struct ServicePlayers {
    SoundPlayer* ring = nullptr;     // rings for arriving messages
    SoundPlayer* callRing = nullptr; // rings for live calls
    Media* media = nullptr;
};

// The long-lived parts of the main window that receive, file, list and play voice messages and
// keep the phonebook: the two listening ports, the folder tree and message list, the phonebook
// list, the ring and message players. It routes the main window's commands to them and answers
// the listening port's records.
class ClientServices : public QObject, public ListenerHooks, public ArrivalHost {
    Q_OBJECT
public:
    ClientServices(ServiceWindow& client, Registry& registry, AppMessenger& messenger,
                   const TimeSource& time, SettingsModel& settings, LineState& line,
                   ServicePlayers players = {}, QString datDir = QStringLiteral("dat"));
    ~ClientServices() override;

    // The folder tree, the two lists and the window that announces messages, placed in the main
    // window, and the commands that act on them routed. Built once, after the first window is on
    // the screen; the views and the commands below need them.
    void BuildViews();
    // The voice port and the record port start listening together (in that order), before any
    // window: a sender that has a notice taken sends its sound at once, and must find the voice
    // port listening too. False (and the user told) when the record port is taken; a taken voice
    // port is told by StartVoicePort, and the program goes on. Connections on both wait in the
    // system's backlog until AcceptRecords.
    bool StartPorts(quint16 records, quint16 streams);
    // What an earlier run left half done is finished, and the voice port's streams are routed to
    // the filing of messages. Once the views exist, before AcceptRecords.
    void StartVoicePort();
    // Both ports are read from now on: the records first, so that a notice in the backlog is
    // queued before the sound sent after it.
    void AcceptRecords();
    quint16 recordPort() const;
    quint16 streamPort() const;

    // The start-up steps that load the folder tree (selecting the Inbox) and the phonebook.
    void LoadFolderTree();
    void LoadPhonebook();

    MessageBrowser& browser() { return *Browser; }
    PhonebookStore& phonebook() { return *Phonebook; }
    PhoneListView& phoneList() { return *PhoneList; }
    PendingNoticeQueue& pendingNotices() { return PendingNotices; }
    MessageArrival& arrival() { return *Arrival; }
    MessagePlayback& playback() { return *Playback; }
    TPlayerBar& playerBar() { return *PlayerBar; }
    TCallForm& callForm() { return *CallForm; }
    MessageAnnouncer& announcer() { return *Announcer; }
    IncomingCallHandler& calls() { return *Calls; }
    // Where a version record goes (the version download); logged only while unset.
    std::function<void(const Version_Type&, const QHostAddress&)> VersionNotice;
    SoundPlayer& ringPlayer() { return *Ring; }
    // Where a new message is also told to the desktop (its notification service); none when
    // unset. Follows the Notify setting as the announcement does.
    void setNotifier(Notifier* notifier) { Desktop = notifier; }
    // Unplayed messages in the Inbox, as the tray's hint counts them.
    int unreadCount() const;

    // ListenerHooks
    bool onMessageNotice(const Message_Notice_Type& notice) override;
    void onServerUp() override;
    void onTextMessage(const QString& text) override;
    void onVersion(const Version_Type& version, const QHostAddress& from) override;
    void onIncomingCall(const Incoming_Call_Type& call, QTcpSocket* connection) override;
    void onIncomingCallEnd(const Incoming_Call_End_Type& end) override;

    // ArrivalHost
    void SetCanDisconnect(bool canDisconnect) override;
    void ShowNewMessageIcon() override;
    void SelectFolderByName(const QString& name) override;
    QString InboxDir() const override;
    void AddMessageItem(const Call_Info_Type& info, const QString& extension,
                        const QString& folder) override;
    void AnnounceMessage(const Phone_Number_Type& caller, const Call_Data_Type& message) override;
    void PopUpMainWindow() override;

    // Play / Stop commands.
    void TbPlayClick();
    void TbStopClick();
    void PlayMessage(const Call_Data_Type& record);
    void PbAddToPhonebookClick();

private:
    void routeCommands();
    void onCommand(Command command, void (ClientServices::*handler)());
    template <typename F> void onCommand(Command command, F handler);
    void TbDeleteClick();
    void showPhonebook(bool phonebook);
    void notifyDesktop(const Phone_Number_Type& caller, const Call_Data_Type& message);
    void updateTrayHint();

    ServiceWindow& Client;
    Registry& Reg;
    AppMessenger& Messenger;
    const TimeSource& Time;
    SettingsModel& Settings;
    LineState& Line;
    QString DatDir;
    // One ration for every log line that received bytes cause, on all ports.
    std::unique_ptr<LogBudget> NetLog;
    PendingNoticeQueue PendingNotices;
    TVoxConv VoxConv;
    std::unique_ptr<PhonebookStore> Phonebook;
    QString LatestCaller; // the number of the last message filed, as the list shows it
    std::unique_ptr<MessageBrowser> Browser;
    PhoneListView* PhoneList = nullptr; // owned by the main window once placed
    std::unique_ptr<SoundPlayer> OwnRing;
    std::unique_ptr<SoundPlayer> OwnCallRing;
    std::unique_ptr<Media> OwnMedia;
    SoundPlayer* Ring = nullptr;
    Media* Player = nullptr;
    std::unique_ptr<MessagePlayback> Playback;
    std::unique_ptr<MessageArrival> Arrival;
    TCallForm* CallForm = nullptr;   // owned by the main window
    TPlayerBar* PlayerBar = nullptr; // owned by the main window
    std::unique_ptr<MessageAnnouncer> Announcer;
    std::unique_ptr<IncomingCallHandler> Calls;
    std::unique_ptr<RecordListener> ServerSocket;
    std::unique_ptr<StreamMessageServer> NMStrmServ1;
    quint16 StreamPort = 0;
    QString StreamListenError; // told once the program is there
    quint64 Run = 0;
    Notifier* Desktop = nullptr;
    // The desktop notification of each message whose question is still open.
    QHash<qint32, quint64> DesktopNotices;
    static constexpr qsizetype MaxDesktopNotices = 64;
};
