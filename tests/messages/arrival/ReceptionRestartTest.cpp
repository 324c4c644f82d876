// Where each message ends up when the receiving side is killed at a given moment and started
// again, with a sender that sends an interrupted message again and with one that moves on to the
// next. Streams carry no identity: only the run (process start) they came in ties them to their
// notices.
#include "ArrivalFixture.h"

#include "core/TimeSource.h"
#include "messages/arrival/ReceptionRecovery.h"
#include "messages/reception/StreamConnection.h"
#include "messages/reception/StreamMessageServer.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <set>

namespace {

// Each message's sound has a length of its own, so a swapped sound shows in the wave's size.
int soundBytes(qint32 number) {
    return 100 + number;
}

class ReceptionRestartTest : public ArrivalFixture {
protected:
    QString journal() const { return QDir(calls()).filePath(QStringLiteral("notices.dat")); }
    QString setAside() const {
        return QDir(calls()).filePath(QStringLiteral("notices-without-sound.txt"));
    }

    // The receiving side of one run, put together as the program puts it together at start.
    struct Run {
        PendingNoticeQueue notices;
        std::unique_ptr<StreamMessageServer> streams;
        std::unique_ptr<MessageArrival> arrival;
    };

    // Starts a run; with `fileLeftovers` false it is killed right after start-up recovery,
    // before the streams of the earlier run were filed.
    void start(bool fileLeftovers = true) {
        Now = std::make_unique<Run>();
        ASSERT_TRUE(Now->notices.openJournal(journal(), PendingNoticeQueue::newRunId()));
        StreamServerOptions options;
        options.runTag = PendingNoticeQueue::runText(Now->notices.run());
        Now->streams = std::make_unique<StreamMessageServer>(calls(), Time, options);
        Now->arrival = makeArrival(Now->notices);
        const ReceptionRecovery::Result recovered =
            ReceptionRecovery{inbox(),   unfiled(), Now->notices,
                              Converter, {},        ReceptionRecovery::leftovers(*Now->streams),
                              setAside()}
                .run();
        if (!fileLeftovers)
            return;
        for (const QString& path : recovered.streams) {
            ReceivedStream leftover;
            leftover.dataPath = path;
            leftover.dataSize = QFileInfo(path).size();
            Now->arrival->NMStrmServ1MSG(leftover);
        }
        settle();
    }
    void settle() {
        ASSERT_TRUE(QTest::qWaitFor([&] { return Now->arrival->backlog() == 0; }, 5000));
    }
    // The stream of message `number` received whole and answered in this run, as the stream
    // server leaves it before handing it on: named with the number it was answered under.
    ReceivedStream answered(qint32 number) {
        ReceivedStream s;
        StreamServerOptions options;
        options.runTag = runTag();
        s.dataPath = QDir(calls()).filePath(StreamDoneName(options, quint64(++Made)));
        QFile file(s.dataPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(soundBytes(number), '\x17'));
        // The clock stepped back between each answer and the next: only the numbers say which
        // came first.
        file.setFileTime(QDateTime::currentDateTime().addSecs(1000 - Made),
                         QFileDevice::FileModificationTime);
        s.dataSize = soundBytes(number);
        return s;
    }
    // The message numbers in the journal's notices, as the file holds them now.
    QList<qint32> journalled() const {
        QFile file(journal());
        QList<qint32> numbers;
        if (!file.open(QIODevice::ReadOnly))
            return numbers;
        const QByteArray bytes = file.readAll();
        for (qsizetype at = PendingNoticeQueue::JournalTagBytes;
             at + PendingNoticeQueue::JournalEntryBytes <= bytes.size();
             at += PendingNoticeQueue::JournalEntryBytes)
            numbers.append(Message_Notice_Type::decode(bytes.mid(at + 8, Message_Notice_Type::Size))
                               .MsgNumber);
        return numbers;
    }
    QString runTag() const { return PendingNoticeQueue::runText(Now->notices.run()); }

    // Steps: "N5" notice 5 arrives; "S5" its stream arrives and is filed; "A5" its stream is
    // answered (or written, the answer not yet sent) and the run ends before it is filed; "V5"
    // its notice is taken and its sound moved into the Inbox when the run ends; "L" a stream
    // breaks off after its head (it uses up the oldest notice); "K" kill and
    // start; "R" kill and start, killed again before the earlier streams were filed.
    void play(const QStringList& steps) {
        start();
        for (const QString& step : steps) {
            const qint32 number = step.mid(1).toInt();
            switch (step.at(0).toLatin1()) {
            case 'N':
                Now->notices.append(noticeOf(number));
                break;
            case 'S':
                Now->arrival->NMStrmServ1MSG(answered(number));
                settle();
                break;
            case 'A':
                answered(number);
                break;
            case 'V': {
                const ReceivedStream s = answered(number);
                std::optional<Message_Notice_Type> notice = Now->notices.takeOldest();
                if (!notice)
                    notice = Now->notices.takeLost();
                ASSERT_TRUE(notice.has_value());
                ASSERT_TRUE(QFile::rename(s.dataPath,
                                          inInbox(MessageFileName(notice->MsgNumber) + ".vox")));
                break;
            }
            case 'L':
                Now->arrival->StreamLost(QStringLiteral("the sender stopped sending"));
                settle();
                break;
            case 'K':
                start();
                break;
            case 'R':
                start(false);
                break;
            default:
                FAIL() << "unknown step " << step.toStdString();
            }
        }
    }

    // Every message filed in the Inbox, with whether its info file and sound are its own.
    std::map<qint32, bool> filed() const {
        std::map<qint32, bool> result;
        for (const QString& name : QDir(inbox()).entryList({"*.cxn"}, QDir::Files)) {
            const auto info = ReadInfoFile(inInbox(name));
            EXPECT_TRUE(info.has_value()) << name.toStdString();
            if (!info)
                continue;
            const qint32 number = info->MsgNumber;
            const QString wav = inInbox(MessageFileName(number) + ".wav");
            result[number] = name == MessageFileName(number) + ".cxn" &&
                             info->Caller == noticeOf(number).Caller &&
                             info->CallTime == noticeOf(number).CallTime &&
                             QFileInfo(wav).size() == 44 + 4 * soundBytes(number);
        }
        return result;
    }
    std::set<qint32> noticesSetAside() const {
        std::set<qint32> numbers;
        QFile file(setAside());
        if (!file.open(QIODevice::ReadOnly))
            return numbers;
        static const QRegularExpression number(QStringLiteral("message (\\d+) from"));
        auto it = number.globalMatch(QString::fromUtf8(file.readAll()));
        while (it.hasNext())
            numbers.insert(it.next().captured(1).toInt());
        return numbers;
    }
    QStringList debris() const {
        QStringList left = QDir(inbox()).entryList({"*.vox"}, QDir::Files);
        left += QDir(calls()).entryList({"*.msg", "*.part"}, QDir::Files);
        return left;
    }

    const TimeSource Time;
    std::unique_ptr<Run> Now;
    int Made = 0;
};

struct RestartCase {
    const char* name;
    QStringList steps;
    std::set<qint32> filed; // each with its own caller, time and sound
    std::set<qint32> setAside;
    int keptAside = 0; // streams without a notice of their own, in unfiled/
};

TEST_F(ReceptionRestartTest, EveryMessageEndsWithItsOwnSoundOrItsNoticeIsSetAside) {
    const std::vector<RestartCase> cases{
        {"killed before the notice was kept; sent again", {"K", "N5", "S5"}, {5}, {}},
        {"killed before the notice was kept; moved on", {"K", "N6", "S6"}, {6}, {}},
        {"killed between notice and stream; sent again", {"N5", "K", "N5", "S5"}, {5}, {}},
        {"killed between notice and stream; moved on",
         {"N5", "K", "N6", "S6", "N7", "S7"},
         {6, 7},
         {5}},
        // The sender saw its notice taken (the dying run's socket closed as if on purpose) and
        // sent the sound on to the run that listens now.
        {"killed after the notice was taken; its sound goes to the new run",
         {"N5", "K", "S5", "N6", "S6"},
         {5, 6},
         {}},
        {"killed after the new run answered that sound, before filing it",
         {"N5", "K", "A5", "K", "N6", "S6"},
         {5, 6},
         {}},
        {"killed after the new run answered that sound, and again before filing it",
         {"N5", "K", "A5", "R", "K", "N6", "S6"},
         {5, 6},
         {}},
        {"killed twice after notices were taken", {"N5", "K", "N6", "K", "S6"}, {6}, {5}},
        {"killed after the answer, before filing", {"N5", "A5", "K", "N6", "S6"}, {5, 6}, {}},
        {"killed before the answer went; sent again", {"N5", "A5", "K", "N5", "S5"}, {5}, {}},
        {"two notices, one stream answered; moved on",
         {"N5", "N6", "A5", "K", "N7", "S7"},
         {5, 7},
         {6}},
        {"killed while filing; moved on", {"N5", "N6", "V5", "K", "N7", "S7"}, {5, 7}, {6}},
        {"killed again before the earlier streams were filed",
         {"N4", "S4", "N5", "A5", "N6", "R", "N7", "K", "N8", "S8"},
         {4, 5, 8},
         {6, 7}},
        {"several runs' streams wait at once",
         {"N5", "A5", "R", "N6", "A6", "K", "N7", "S7"},
         {5, 6, 7},
         {}},
        // A stream that broke off leaves its notice for the sender's second try, which may come
        // after a restart, or be under way when the run ends.
        {"a stream broke off; sent again", {"N5", "L", "S5"}, {5}, {}},
        {"a stream broke off, killed; sent again to the new run", {"N5", "L", "K", "S5"}, {5}, {}},
        {"a stream broke off; killed while its second try was filed",
         {"N5", "L", "V5", "K", "N6", "S6"},
         {5, 6},
         {}},
        {"a stream broke off, the sender moved on; killed", {"N5", "L", "N6", "K", "S6"}, {6}, {}},
        {"a stream broke off, the sender moved on twice; killed",
         {"N5", "L", "N6", "N7", "K", "N8", "S8"},
         {8},
         {6, 7}},
        {"a stream of an ended run without a notice",
         {"N5", "A5", "A9", "K", "N6", "S6"},
         {5, 6},
         {},
         1},
    };
    for (const RestartCase& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(calls()).removeRecursively();
        QDir().mkpath(inbox());
        Made = 0;
        play(c.steps);
        std::set<qint32> own;
        for (const auto& [number, isOwn] : filed()) {
            EXPECT_TRUE(isOwn) << "message " << number << " is filed with another's details";
            if (isOwn)
                own.insert(number);
        }
        EXPECT_EQ(own, c.filed);
        EXPECT_EQ(noticesSetAside(), c.setAside);
        EXPECT_TRUE(debris().isEmpty()) << debris().join(' ').toStdString();
        EXPECT_EQ(QDir(unfiled()).entryList({"*.vox"}, QDir::Files).size(), c.keptAside);
        EXPECT_EQ(Now->notices.size(), 0);
        Now.reset();
    }
}

// A journal written before notices carried their run: its notices pair with the streams left
// without a run in their names, in order, as before; one left without a stream is set aside.
TEST_F(ReceptionRestartTest, AnOlderJournalIsStillRead) {
    {
        QByteArray older;
        for (qint32 number : {5, 6})
            older += noticeOf(number).encode();
        QFile file(journal());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(older);
        QFile stream(QDir(calls()).filePath(QStringLiteral("stream-Ab12Cd.msg")));
        ASSERT_TRUE(stream.open(QIODevice::WriteOnly));
        stream.write(QByteArray(soundBytes(5), '\x17'));
    }
    start();
    EXPECT_EQ(filed(), (std::map<qint32, bool>{{5, true}}));
    // 6 waits for a sound that comes before any new notice; the next notice sets it aside.
    EXPECT_TRUE(noticesSetAside().empty());
    Now->notices.append(noticeOf(7));
    EXPECT_EQ(noticesSetAside(), std::set<qint32>{6});
    EXPECT_TRUE(debris().isEmpty()) << debris().join(' ').toStdString();
    EXPECT_TRUE(Log.contains(QStringLiteral("The sound of message 6 from")));
    QFile rewritten(journal());
    ASSERT_TRUE(rewritten.open(QIODevice::ReadOnly));
    const QByteArray kept = rewritten.readAll();
    EXPECT_TRUE(kept.startsWith(PendingNoticeQueue::journalTag()));
    EXPECT_EQ(kept.size(),
              PendingNoticeQueue::JournalTagBytes + PendingNoticeQueue::JournalEntryBytes);
}

// Two streams answered within one tick of the file clock, or across a step of the clock, are
// paired with their notices in the order they were answered, not by the time of their files.
TEST_F(ReceptionRestartTest, StreamsLeftBehindArePairedInTheOrderTheyWereAnswered) {
    for (const int step : {0, -3600}) {
        SCOPED_TRACE(step);
        QDir(calls()).removeRecursively();
        QDir().mkpath(inbox());
        play({"N601", "N602", "A601", "A602"});
        // Files as the server names them, answered 601 first, with the times given.
        const QStringList left = QDir(calls()).entryList({"*.msg"}, QDir::Files, QDir::Name);
        ASSERT_EQ(left.size(), 2);
        const QDateTime when = QDateTime::currentDateTime().addSecs(-10);
        for (int i = 0; i < 2; ++i) {
            QFile file(QDir(calls()).filePath(left[i]));
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(
                file.setFileTime(when.addSecs(i * step), QFileDevice::FileModificationTime));
        }
        start();
        EXPECT_EQ(filed(), (std::map<qint32, bool>{{601, true}, {602, true}}));
        Now.reset();
    }
}

// The notices set aside at start are written down (the file and the log) before they leave the
// journal: a stop in between finds them in both, never in neither.
TEST_F(ReceptionRestartTest, NoticesSetAsideAreWrittenDownBeforeTheyLeaveTheJournal) {
    play({"N5", "N6"});
    Now.reset();
    PendingNoticeQueue notices;
    ASSERT_TRUE(notices.openJournal(journal(), PendingNoticeQueue::newRunId()));
    QList<qint32> journalledWhenLogged;
    std::set<qint32> writtenWhenLogged;
    const ReceptionRecovery recovery{
        inbox(), unfiled(), notices, Converter, {}, {}, setAside(), [&](const QString& line) {
            if (line.contains(QStringLiteral("message 5 from"))) {
                journalledWhenLogged = journalled();
                writtenWhenLogged = noticesSetAside();
            }
        }};
    EXPECT_EQ(recovery.run().noticesSetAside, 1);
    EXPECT_TRUE(journalledWhenLogged.contains(5)) << "left the journal before it was logged";
    EXPECT_EQ(writtenWhenLogged, std::set<qint32>{5});
    // Then it leaves the journal; 6, the newest, is held for the first sound of this run.
    EXPECT_EQ(journalled(), QList<qint32>{6});
}

// The list of notices set aside keeps the latest ones only.
TEST_F(ReceptionRestartTest, NoticesSetAsideAreBounded) {
    QStringList steps;
    for (int number = 1; number <= ReceptionRecovery::MaxSetAsideLines + 20; ++number)
        steps << QStringLiteral("N%1").arg(number);
    steps << QStringLiteral("K") << QStringLiteral("N600") << QStringLiteral("K")
          << QStringLiteral("N601");
    play(steps);
    const std::set<qint32> kept = noticesSetAside();
    ASSERT_EQ(int(kept.size()), ReceptionRecovery::MaxSetAsideLines);
    EXPECT_EQ(*kept.begin(), 22);
    EXPECT_EQ(*kept.rbegin(), 600);
}

} // namespace
