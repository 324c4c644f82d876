/*
 * Builds and wires the client's services behind the main window: the phonebook store, the sound
 * players, message playback, message arrival and incoming-call handling at construction, then the
 * message browser, phone list, call form, announcer and player bar in BuildViews. BuildViews hands
 * these views to the ServiceWindow and connects every command copy to its handler. Start-up then
 * runs StartPorts, which listens with connections held, then StartVoicePort, which finishes the
 * last run's leftovers and hooks the stream server to arrival, then AcceptRecords, which releases
 * both holds. Records from the listener come in through the on... handlers. Filed messages update
 * the tray hint and the desktop notifications, which are kept by message number.
 */
#include "shell/services/ClientServices.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "line/state/LineState.h"
#include "messages/arrival/MessageArrival.h"
#include "messages/arrival/ReceptionRecovery.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TFolderTreeView.h"
#include "messages/forms/TMessageListView.h"
#include "messages/forms/TPlayerBar.h"
#include "messages/listen/RecordListener.h"
#include "messages/notify/IncomingCallHandler.h"
#include "messages/notify/MessageAnnouncer.h"
#include "messages/notify/NoticeTexts.h"
#include "messages/notify/forms/AppCallQuestion.h"
#include "messages/notify/forms/TCallForm.h"
#include "messages/playback/MessagePlayback.h"
#include "messages/reception/StreamMessageServer.h"
#include "messages/speech/VoxSpeech.h"
#include "messages/store/CallData.h"
#include "messages/store/MessageList.h"
#include "messages/store/StorePaths.h"
#include "phonebook/forms/PhoneListView.h"
#include "phonebook/forms/TPhoneBookForm.h"
#include "phonebook/store/PhonebookStore.h"
#include "platform/audio/AudioModule.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Notifier.h"
#include "platform/sound/RingChoice.h"
#include "server/transport/LogBudget.h"
#include "settings/SettingsModel.h"
#include "shell/services/CommandTable.h"
#include "shell/services/ServiceWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHash>

// Each player not supplied in `players` is made and owned here through the Own... members, and
// Ring and Player point at whichever one is in use. The QObject parent is the window's dialog
// parent, so Qt deletes this object together with that widget.
ClientServices::ClientServices(ServiceWindow& client, Registry& registry, AppMessenger& messenger,
                               const TimeSource& time, SettingsModel& settings, LineState& line,
                               ServicePlayers players, QString datDir)
    : QObject(client.dialogParent()), Client(client), Reg(registry), Messenger(messenger),
      Time(time), Settings(settings), Line(line), DatDir(std::move(datDir)),
      NetLog(std::make_unique<LogBudget>(time)) {
    // Made first because the call handler below and the views made in BuildViews all take its
    // lookup function.
    Phonebook = std::make_unique<PhonebookStore>(DatDir + QStringLiteral("/phonebook"), Messenger);

    // Nothing of the audio system starts with the program: the players load the sound module,
    // and make their devices, on the first sound.
    if (players.ring) {
        Ring = players.ring;
    } else {
        OwnRing = std::make_unique<ModuleSoundPlayer>();
        Ring = OwnRing.get();
    }
    SoundPlayer* callRing = players.callRing;
    if (!callRing) {
        OwnCallRing = std::make_unique<ModuleSoundPlayer>();
        callRing = OwnCallRing.get();
    }
    if (players.media) {
        Player = players.media;
    } else {
        OwnMedia = std::make_unique<ModuleMedia>();
        Player = OwnMedia.get();
    }
    Playback = std::make_unique<MessagePlayback>(*Player, Client, Messenger);
    Playback->usePreferences(Reg);

    // Settings and the ring list reach Arrival only through lambdas that read them on each use, so
    // a change to the live settings applies to the next message without rebuilding Arrival.
    Arrival = std::make_unique<MessageArrival>(MessageArrival::Collaborators{
        *this, PendingNotices, Reg, Messenger, *Ring, VoxConv,
        [this]() -> const LiveSettings& { return Settings.settings(); },
        [this] { return Settings.ringList(); }, DatDir + QStringLiteral("/rings"),
        SystemRandomBelow, [this](const QString& text) { NetLog->write(text); },
        DatDir + QStringLiteral("/calls/unfiled"),
        [this](quint64 mark) {
            // This stays false until StartPorts has made the record listener, so before then no
            // unread record input is ever reported.
            return ServerSocket && ServerSocket->server().hasUnreadInput(mark);
        },
        [this](const QString& voxPath) {
            // Every message is marked; only the setting decides whether one is filed quietly.
            return VoxSpeech::markUnlessSpeech(voxPath) && Settings.settings().QuietWithoutSpeech;
        }});

    // The ring is chosen afresh for each call from the settings as they are at that moment. Calls
    // play on callRing, a player kept apart from the message player Ring.
    Calls = std::make_unique<IncomingCallHandler>(
        Phonebook->lookupFunction(), *callRing,
        [this] {
            return ChooseRing(Settings.settings(), DatDir + QStringLiteral("/rings"),
                              Settings.ringList(), SystemRandomBelow);
        },
        AppCallQuestions(Client.dialogParent()));
}

ClientServices::~ClientServices() = default;

// Runs its body once: a second call returns at once because Browser is already set. routeCommands
// comes last because its lambdas capture the Browser and PhoneList pointers made here, and
// InboxDir, LoadFolderTree and the playback handlers all need Browser, so this must come before
// them.
void ClientServices::BuildViews() {
    if (Browser)
        return;
    Browser = std::make_unique<MessageBrowser>(DatDir, Messenger, Client,
                                               Phonebook->lookupFunction(), Client.dialogParent());
    Client.setTreeView(Browser->treeView());
    Client.setListView(Browser->listView());
    PhoneList = new PhoneListView(*Phonebook, Messenger, Client);
    Client.setPhoneListView(PhoneList);
    CallForm = new TCallForm(Client.dialogParent());
    Announcer = std::make_unique<MessageAnnouncer>(
        *CallForm, Phonebook->lookupFunction(),
        [this](const Call_Data_Type& message) { PlayMessage(message); },
        [this] { Browser->LoadMessageList(); });
    // One message, one question: answered in the window, its desktop notification goes too.
    Announcer->setAnsweredHook([this](const Call_Data_Type& message) {
        // take removes the entry and returns 0 when none is stored, so a message that never had a
        // desktop notification, or whose notification was already answered, closes nothing.
        const quint64 shown = DesktopNotices.take(message.MsgNumber);
        if (shown && Desktop)
            Desktop->close(shown);
    });
    // The bar's play key goes through the same enabled check as the Play command, so it does
    // nothing while Play is disabled.
    PlayerBar = new TPlayerBar(*Playback, [this] {
        if (Client.isCommandEnabled(Command::Play))
            TbPlayClick();
    });
    Client.setPlayerControls(PlayerBar, PlayerBar->menu());
    TPlayerBar::keepKeysIn(Browser->treeView());
    TPlayerBar::keepKeysIn(PhoneList);
    // The toolbar is found by its object name on the dialog parent. When no child has that name,
    // no button is passed on.
    if (QWidget* toolbar =
            Client.dialogParent()->findChild<QWidget*>(QStringLiteral("ToolbarStrip")))
        for (QAbstractButton* button : toolbar->findChildren<QAbstractButton*>())
            TPlayerBar::keepSpaceIn(button);

    connect(Browser.get(), &MessageBrowser::phonebookSelected, this,
            &ClientServices::showPhonebook);
    connect(Browser.get(), &MessageBrowser::playRequested, this, &ClientServices::PlayMessage);
    // Reading a message sets the tray picture back to online and recounts the hint from the Inbox.
    connect(Browser.get(), &MessageBrowser::messageMarkedRead, this, [this] {
        Client.SetTrayImage(ServiceWindow::TrayOnline);
        updateTrayHint();
    });
    connect(&Browser->messages(), &MessageList::messageMarkedUnread, this,
            &ClientServices::updateTrayHint);
    routeCommands();
}

// Connects the handler to every copy that is a QAction (on triggered) or a QAbstractButton (on
// clicked). A copy of any other type is skipped without notice. The assert flags a command with no
// copies only in debug builds; in release builds nothing is connected.
template <typename F> void ClientServices::onCommand(Command command, F handler) {
    // Each copy of the command (menu item, popup item, toolbar button) once, and nothing else.
    const QList<QObject*> copies = Client.commandTable().copies(command);
    Q_ASSERT(!copies.isEmpty());
    for (QObject* copy : copies) {
        if (auto* action = qobject_cast<QAction*>(copy))
            connect(action, &QAction::triggered, this, handler);
        else if (auto* button = qobject_cast<QAbstractButton*>(copy))
            connect(button, &QAbstractButton::clicked, this, handler);
    }
}

// Wraps the member pointer in a lambda that captures this, so both overloads end in the same
// connections.
void ClientServices::onCommand(Command command, void (ClientServices::*handler)()) {
    onCommand(command, [this, handler] { (this->*handler)(); });
}

// Must run once: a second call would connect every copy again and run each handler twice.
// BuildViews' early return keeps it to one call.
void ClientServices::routeCommands() {
    MessageBrowser* b = Browser.get();
    PhoneListView* p = PhoneList;
    onCommand(Command::NewFolder, [b] { b->MenuFolderClick(); });
    onCommand(Command::RenameFolder, [b] { b->RenameFolderPbClick(); });
    onCommand(Command::DeleteFolder, [b] { b->DeleteFolderPbClick(); });
    onCommand(Command::MoveMessage, [b] { b->MenuMoveFolderClick(); });
    onCommand(Command::SelectAll, [b] { b->MbSelectAllClick(); });
    // Delete is routed through this class because it falls back from the message browser to the
    // phone list.
    onCommand(Command::Delete, &ClientServices::TbDeleteClick);
    onCommand(Command::SortByDate, [b] { b->Date1Click(); });
    onCommand(Command::SortByNumber, [b] { b->PhoneNumber1Click(); });
    onCommand(Command::SortByName, [b] { b->Name1Click(); });
    onCommand(Command::SortByFirstName, [p] { p->FirstName1Click(); });
    onCommand(Command::SortByLastName, [p] { p->LastName1Click(); });
    onCommand(Command::SortByHomeNumber, [p] { p->HomeNumber1Click(); });
    onCommand(Command::SortByEMail, [p] { p->EMail1Click(); });
    onCommand(Command::NewPhonebookEntry, [p] { p->PhoneNewPbClick(); });
    onCommand(Command::EditEntry, [p] { p->PhoneUpdatePbClick(); });
    onCommand(Command::DeleteEntry, [p] { p->PhoneDeletePbClick(); });
    onCommand(Command::Play, &ClientServices::TbPlayClick);
    onCommand(Command::Stop, &ClientServices::TbStopClick);
    onCommand(Command::AddToPhonebook, &ClientServices::PbAddToPhonebookClick);
}

// Returns false only when the record port cannot listen. A stream-port failure is only kept in
// StreamListenError and is reported by StartVoicePort. Both servers start with their connections
// held until AcceptRecords.
bool ClientServices::StartPorts(quint16 records, quint16 streams) {
    // The voice port first: a sender that has found the record port listening then always finds
    // the voice port listening too. Streams are written beside the Inbox so that filing one is a
    // rename; nothing is written before StartVoicePort has made the folder. Each start is a run
    // of its own: what an earlier run was told is paired only with what it received.
    const QString calls = DatDir + QStringLiteral("/calls");
    // Each call takes a new run id; its text goes to the stream server as runTag, and
    // StartVoicePort opens the journal under the same id.
    Run = PendingNoticeQueue::newRunId();
    StreamServerOptions options;
    options.runTag = PendingNoticeQueue::runText(Run);
    NMStrmServ1 = std::make_unique<StreamMessageServer>(calls, Time, options);
    NMStrmServ1->setLogLine([this](const QString& text) { NetLog->write(text); });
    NMStrmServ1->holdConnections(true);
    // Before each accept the stream server takes the record server's waiting-connection count, or
    // 0 while no record listener exists, as is the case during the listen just below.
    NMStrmServ1->setBeforeAccept(
        [this] { return ServerSocket ? ServerSocket->server().takeWaitingConnections() : 0; });
    StreamPort = streams;
    if (!NMStrmServ1->listen(QHostAddress::Any, streams))
        StreamListenError = NMStrmServ1->errorString();

    ServerSocket = std::make_unique<RecordListener>(*this, Time);
    ServerSocket->server().setLogLine([this](const QString& text) { NetLog->write(text); });
    // Taken now, so that a port held by another program is told before any window shows; but a
    // record may name a message or ask for the main window, so until the whole program is there
    // it waits unread in the system's backlog.
    ServerSocket->server().holdConnections(true);
    // On failure the error goes to the log and to the user. ServerSocket is left in place, so
    // recordPort still asks it for its port.
    if (!ServerSocket->listen(records)) {
        const QString error = ServerSocket->errorString();
        WriteLog(QStringLiteral("Cannot listen on port %1: %2").arg(records).arg(error));
        Messenger.ShowAppMessage(
            QStringLiteral("Socket Error"),
            QStringLiteral("Cannot listen on port %1.\r\n%2").arg(records).arg(error), mkError,
            mbOK);
        return false;
    }
    return true;
}

// Does nothing unless StartPorts has made the stream server. The order is: make the calls folder,
// open the journal under this run's id, recover, connect the stream signals, report a stream-port
// failure, then feed the leftover streams in again.
void ClientServices::StartVoicePort() {
    if (!NMStrmServ1)
        return;
    const QString calls = DatDir + QStringLiteral("/calls");
    QDir().mkpath(calls);
    // What an earlier run left half done is finished before anything new is read.
    PendingNotices.openJournal(calls + QStringLiteral("/pending-notices.dat"), Run);
    // InboxDir asks the Browser, so BuildViews must have run before this point.
    const ReceptionRecovery::Result recovered = ReceptionRecovery{
        InboxDir(),
        calls + QStringLiteral("/unfiled"),
        PendingNotices,
        VoxConv,
        [this](qint32 number) {
            // The recovered number is stored as the last id only when the registry key can be
            // opened; otherwise it is dropped without a message.
            if (Reg.openKey(QStringLiteral("Software\\Nirvo\\Application"), false))
                Reg.writeInteger(QStringLiteral("Software\\Nirvo\\Application"),
                                 QStringLiteral("Last_ID"), quint32(number));
        },
        ReceptionRecovery::leftovers(*NMStrmServ1),
        calls + QStringLiteral("/notices-without-sound.txt"),
        [this](const QString& text) {
            NetLog->write(text);
        }}.run();
    // Connected only after recovery, so no newly received stream reaches Arrival while the earlier
    // run's files are still being filed.
    connect(NMStrmServ1.get(), &StreamMessageServer::messageReceived, Arrival.get(),
            &MessageArrival::NMStrmServ1MSG);
    connect(NMStrmServ1.get(), &StreamMessageServer::streamLost, Arrival.get(),
            &MessageArrival::StreamLost);
    if (!StreamListenError.isEmpty()) {
        // The program goes on (the record port and the dialler still work), but online without
        // this port no message can arrive: the user is told as for the record port.
        WriteLog(
            QStringLiteral("Cannot listen on port %1: %2").arg(StreamPort).arg(StreamListenError));
        Messenger.ShowAppMessage(QStringLiteral("Socket Error"),
                                 QStringLiteral("Cannot listen on port %1.\r\n%2")
                                     .arg(StreamPort)
                                     .arg(StreamListenError),
                                 mkError, mbOK);
    }
    // Streams answered before the last stop but not yet filed go first, on their own notices.
    for (const QString& path : recovered.streams) {
        // Each leftover goes in as if just received. QFileInfo reports a size of 0 for a file that
        // is no longer there.
        ReceivedStream leftover;
        leftover.dataPath = path;
        leftover.dataSize = QFileInfo(path).size();
        Arrival->NMStrmServ1MSG(leftover);
    }
}

// Releases both holds. A server that was never made is skipped.
void ClientServices::AcceptRecords() {
    if (ServerSocket)
        ServerSocket->server().holdConnections(false);
    if (NMStrmServ1)
        NMStrmServ1->holdConnections(false);
}

quint16 ClientServices::recordPort() const {
    return ServerSocket ? ServerSocket->serverPort() : 0;
}

// 0 also when the stream port failed to listen, so callers can read 0 as "no stream port".
quint16 ClientServices::streamPort() const {
    return NMStrmServ1 && NMStrmServ1->isListening() ? NMStrmServ1->serverPort() : 0;
}

void ClientServices::LoadFolderTree() {
    Browser->Start();
}

void ClientServices::LoadPhonebook() {
    PhoneList->LoadPhonebookList();
}

// The phone list is reloaded each time it is shown, so edits made elsewhere appear.
void ClientServices::showPhonebook(bool phonebook) {
    if (phonebook) {
        Client.showPhoneList();
        PhoneList->LoadPhonebookList();
    } else {
        Client.showMessageList();
    }
}

// When the browser reports that it deleted nothing, the delete goes to the phone list instead.
void ClientServices::TbDeleteClick() {
    if (!Browser->TbDeleteClick())
        PhoneList->DeleteIfFocused();
}

// --- the listening port's records ---

bool ClientServices::onMessageNotice(const Message_Notice_Type& notice) {
    // Disconnecting is blocked before the notice is queued, and the queue's result is passed back
    // to the listener.
    SetCanDisconnect(false);
    return PendingNotices.append(notice);
}

void ClientServices::onServerUp() {
    Line.MarkServerUp();
}

void ClientServices::onTextMessage(const QString& text) {
    Messenger.ShowAppMessage(QStringLiteral("Message"), text, mkNotice, mbOK);
}

// Without a VersionNotice hook the notice is only logged.
void ClientServices::onVersion(const Version_Type& version, const QHostAddress& from) {
    if (VersionNotice)
        VersionNotice(version, from);
    else
        WriteLog(QStringLiteral("New version notice received: ") + version.Version);
}

void ClientServices::onIncomingCall(const Incoming_Call_Type& call, QTcpSocket* connection) {
    Calls->HandleIncomingCall(call, connection);
}

void ClientServices::onIncomingCallEnd(const Incoming_Call_End_Type& end) {
    Calls->HandleIncomingCallEnd(end);
}

// --- filing a voice message ---

void ClientServices::SetCanDisconnect(bool canDisconnect) {
    Line.SetCanDisconnect(canDisconnect);
}

void ClientServices::ShowNewMessageIcon() {
    Client.SetTrayImage(ServiceWindow::TrayNewMessage);
}

// Each unplayed message counts once by its info file: three ".cxn" files in the Inbox give 3.
int ClientServices::unreadCount() const {
    // Filed unplayed messages keep the ".cxn" info file until played.
    return int(QDir(InboxDir()).entryList({QStringLiteral("*.cxn")}, QDir::Files).size());
}

// With 0 unread the hint is the bare base text; 1 adds the singular line; 5 adds "5 new messages".
void ClientServices::updateTrayHint() {
    const int unread = unreadCount();
    QString hint = QStringLiteral("Nirvo");
    if (unread == 1)
        hint += QStringLiteral("\n1 new message");
    else if (unread > 1)
        hint += QStringLiteral("\n%1 new messages").arg(unread);
    // The caller by the phonebook's name as it is now, else by number.
    const QString name =
        LatestCaller.isEmpty() ? QString() : Phonebook->lookupFunction()(LatestCaller);
    Client.SetTrayHint(hint, unread, name.isEmpty() ? LatestCaller : name);
}

void ClientServices::SelectFolderByName(const QString& name) {
    Browser->SelectFolderByName(name);
}

QString ClientServices::InboxDir() const {
    return Browser->InboxDir();
}

void ClientServices::AddMessageItem(const Call_Info_Type& info, const QString& extension,
                                    const QString& folder) {
    Browser->AddMessageItem(info, extension, folder);
    // Set after filing, so the hint computed next names this caller.
    LatestCaller = GetDisplayNumber(info.Caller);
    updateTrayHint();
}

void ClientServices::AnnounceMessage(const Phone_Number_Type& caller,
                                     const Call_Data_Type& message) {
    Announcer->AnnounceMessage(caller, message);
    // The window's announcement comes first and the desktop notification is added beside it.
    notifyDesktop(caller, message);
}

void ClientServices::notifyDesktop(const Phone_Number_Type& caller, const Call_Data_Type& message) {
    if (!Desktop)
        return;
    // Beside the announcement, never in its place: the desktop keeps the notification in its
    // list when the user is away, and its actions reach the message without the window.
    const QString number = GetDisplayNumber(caller);
    const QString name = Phonebook->lookupFunction()(number);
    // With name "Office" and number "5550100" the text reads "Office (5550100)"; with no name,
    // just the number.
    const QString from = name.isEmpty() ? number : QStringLiteral("%1 (%2)").arg(name, number);
    const qint32 msgNumber = message.MsgNumber;
    const quint64 shown = Desktop->notify(
        QStringLiteral("New voice message"),
        QStringLiteral("A new telephone message from %1.").arg(from),
        {{QStringLiteral("play"), QStringLiteral("Play")},
         {QStringLiteral("open"), QStringLiteral("Open")}},
        [this, message, msgNumber](const QString& key) {
            // The message is captured by value, so it outlives this call. The entry is removed
            // before anything else, so the answered hook finds nothing left to close.
            DesktopNotices.remove(msgNumber);
            // The window's question for this message is answered here, and goes: Play is its
            // "now", Open its "later" with the message shown.
            if (key == QLatin1String("play")) {
                // answerElsewhere returning false means the window's question did not play it, so
                // it is played here instead.
                if (!Announcer->answerElsewhere(msgNumber, 1))
                    PlayMessage(message);
            } else if (key == QLatin1String("open") || key == QLatin1String("default")) {
                Announcer->answerElsewhere(msgNumber, 2);
                PopUpMainWindow();
                Browser->ShowMessage(msgNumber);
            }
        });
    // 0 means no notification was shown, and nothing is recorded for it.
    if (shown == 0)
        return;
    // Bounded: a service that never reports its notifications closed cannot grow it for ever.
    if (DesktopNotices.size() >= MaxDesktopNotices)
        DesktopNotices.erase(DesktopNotices.begin());
    DesktopNotices.insert(msgNumber, shown);
}

// Brings up the main window exactly as a tray double-click does.
void ClientServices::PopUpMainWindow() {
    Client.TrayiconDblClick();
}

// --- playback ---

void ClientServices::PlayMessage(const Call_Data_Type& record) {
    // The first selected row is remembered and restored after play only while it is still inside
    // the list. For example, row 4 is restored in a list of 5 but not once the list has shrunk to
    // 3. The copy is captured by the mark-read callback, so the caller's record need not outlive
    // the playback.
    TMessageListView* list = Browser->listView();
    const QList<int> rows = list->selectedRows();
    const int remembered = rows.isEmpty() ? -1 : rows.first();
    Call_Data_Type copy = record;
    const bool played =
        Playback->PlayMessage(copy.GetWavPath(), [this, copy] { Browser->MarkRead(copy); });
    if (played && remembered >= 0 && remembered < Browser->messages().count())
        list->setCurrentIndex(list->indexOfRow(remembered));
    list->viewport()->update();
}

// Only the first selected row is played. With no selection nothing happens.
void ClientServices::TbPlayClick() {
    const QList<int> rows = Browser->listView()->selectedRows();
    if (rows.isEmpty())
        return;
    PlayMessage(Browser->messages().record(rows.first()));
}

void ClientServices::TbStopClick() {
    Playback->StopPlaying();
}

// The list is reloaded only when the caller was actually added, so its rows can show the new name.
void ClientServices::PbAddToPhonebookClick() {
    const QList<int> rows = Browser->listView()->selectedRows();
    if (rows.isEmpty())
        return;
    const Phone_Number_Type caller = Browser->messages().record(rows.first()).Caller;
    if (AddCallerToPhonebook(*Phonebook, Messenger, caller, Client.dialogParent()))
        Browser->LoadMessageList();
}
