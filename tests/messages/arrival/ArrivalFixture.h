/*
 * FakeArrivalHost records what MessageArrival asks of the main window, and noticeOf builds a
 * distinct notice for each number. ArrivalFixture wires a MessageArrival to a temporary data
 * folder, an in-memory registry, a fake messenger and sound player, a converter and settings.
 * Tests append to Notices, write stream files with stream() and hand them to the arrival. They
 * then inspect inbox(), unfiled(), the host's lists and the registry.
 */
#pragma once

#include "messages/arrival/ArrivalHost.h"
#include "messages/arrival/MessageArrival.h"
#include "messages/listen/PendingNoticeQueue.h"
#include "messages/store/CallData.h"
#include "messages/vox/TVoxConv.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/sound/FakeSoundPlayer.h"
#include "settings/LiveSettings.h"
#include "support/FakeMessenger.h"
#include "support/TestLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

// What filing asked of the main window.
class FakeArrivalHost : public ArrivalHost {
public:
    explicit FakeArrivalHost(QString inbox) : Inbox(std::move(inbox)) {}
    // Keeps every value in order, so a test can see each time disconnecting was allowed or barred.
    void SetCanDisconnect(bool can) override { canDisconnect.append(can); }
    void ShowNewMessageIcon() override {}
    void SelectFolderByName(const QString&) override {}
    QString InboxDir() const override { return Inbox; }
    // Records listed message numbers; onListed, when set, runs at the moment an item is listed.
    void AddMessageItem(const Call_Info_Type& info, const QString&, const QString&) override {
        listed.append(info.MsgNumber);
        if (onListed)
            onListed();
    }
    void AnnounceMessage(const Phone_Number_Type&, const Call_Data_Type&) override {}
    void PopUpMainWindow() override {}

    QList<bool> canDisconnect;
    QList<qint32> listed;
    std::function<void()> onListed;

private:
    QString Inbox;
};

inline Message_Notice_Type noticeOf(qint32 number) {
    Message_Notice_Type notice;
    notice.MsgNumber = number;
    // For 71 this gives "01" and "5550071", with CallTime 46071.0.
    notice.Caller = Phone_Number_Type(QStringLiteral("0%1").arg(number % 10),
                                      QStringLiteral("555%1").arg(number, 4, 10, QLatin1Char('0')));
    notice.CallTime = 46000.0 + number;
    return notice;
}

// A filing pipeline over a throw-away data folder: dat/calls/ for received streams and
// dat/calls/inbox/ for the messages.
class ArrivalFixture : public ::testing::Test {
protected:
    ArrivalFixture() {
        // Creates calls/ and calls/inbox/ before any stream file is written there. The application
        // key is opened up front so that registry writes by the arrival, such as Last_ID, find it.
        QDir().mkpath(inbox());
        Registry.openKey(AppKey, true);
        Settings.Ring = false;
        Settings.Notify = 2;
    }

    QString calls() const { return Root.filePath(QStringLiteral("calls")); }
    // The trailing slash lets inInbox append a file name directly.
    QString inbox() const { return Root.filePath(QStringLiteral("calls/inbox/")); }
    QString unfiled() const { return Root.filePath(QStringLiteral("calls/unfiled")); }
    QString inInbox(const QString& name) const { return inbox() + name; }

    std::unique_ptr<MessageArrival> makeArrival() { return makeArrival(Notices); }
    std::unique_ptr<MessageArrival> makeArrival(PendingNoticeQueue& notices,
                                                std::function<bool(quint64)> noticesUnread = {}) {
        return std::make_unique<MessageArrival>(
            MessageArrival::Collaborators{Host,
                                          notices,
                                          Registry,
                                          Messenger,
                                          Sound,
                                          Converter,
                                          [this]() -> const LiveSettings& { return Settings; },
                                          [] { return QStringList{QStringLiteral("Random")}; },
                                          Root.filePath("rings"),
                                          [](int) { return 0; },
                                          {},
                                          unfiled(),
                                          std::move(noticesUnread)});
    }

    // A received stream's data file, as the stream server leaves it.
    ReceivedStream stream(const QString& name, int bytes) {
        ReceivedStream s;
        s.dataPath = QDir(calls()).filePath(name);
        QFile file(s.dataPath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The file holds bytes fill bytes, matching dataSize. The tests expect a .wav of 44 + 4 ×
        // bytes from it, so 3000 bytes give 12044.
        file.write(QByteArray(bytes, '\x17'));
        s.dataSize = bytes;
        return s;
    }

    // The data folder lies on the small disk when a test runs on one (tests/support/on-small-disk).
    static QString rootTemplate() {
        // An unset or empty variable falls back to the system temp folder; QTemporaryDir replaces
        // the XXXXXX.
        const QString small = qEnvironmentVariable("NIRVO_SMALL_DISK");
        return (small.isEmpty() ? QDir::tempPath() : small) + QStringLiteral("/arrival-XXXXXX");
    }

    static inline const QString AppKey = QStringLiteral("Software\\Nirvo\\Application");
    TestLog Log;
    // Root must stay declared before Host, whose initializer calls inbox(), which reads Root.
    QTemporaryDir Root{rootTemplate()};
    FakeArrivalHost Host{inbox()};
    PendingNoticeQueue Notices;
    MemoryRegistry Registry;
    FakeMessenger Messenger;
    FakeSoundPlayer Sound;
    TVoxConv Converter;
    LiveSettings Settings;
};
