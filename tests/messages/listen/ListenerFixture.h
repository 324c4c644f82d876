/*
 * Runs gtest cases against a RecordListener over real loopback TCP. RecordingHooks stands in for
 * the window: each callback counts or stores what arrived and may call a test's extra function,
 * while notices go to its PendingNoticeQueue. Members are built in declaration order, so the clock
 * and hooks exist before Listener takes them. SetUp binds the listener before any peer connects.
 */
#pragma once

#include "messages/listen/PendingNoticeQueue.h"
#include "messages/listen/RecordListener.h"
#include "server/records/ClientRecords.h"
#include "server/transport/LogBudget.h"
#include "server/transport/RecordSend.h"
#include "support/TestLog.h"

#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// Hooks that record what the main window was asked to do; each can be given extra behaviour.
struct RecordingHooks : ListenerHooks {
    PendingNoticeQueue PendingNotices;
    bool CanDisconnect = true;
    int ServerUps = 0;
    QStringList Texts;
    QList<Version_Type> Versions;
    QList<QHostAddress> VersionSenders;
    QList<Incoming_Call_Type> Calls;
    int CallEnds = 0;
    std::function<void(const QString&)> OnText;
    std::function<void(const Incoming_Call_Type&, QTcpSocket*)> OnCall;

    bool onMessageNotice(const Message_Notice_Type& notice) override {
        // CanDisconnect is cleared even when the queue refuses the notice. The listener gets
        // append's result.
        CanDisconnect = false;
        return PendingNotices.append(notice);
    }
    void onServerUp() override { ++ServerUps; }
    void onTextMessage(const QString& text) override {
        Texts.append(text);
        if (OnText)
            OnText(text);
    }
    void onVersion(const Version_Type& version, const QHostAddress& from) override {
        Versions.append(version);
        VersionSenders.append(from);
    }
    void onIncomingCall(const Incoming_Call_Type& call, QTcpSocket* connection) override {
        Calls.append(call);
        if (OnCall)
            OnCall(call, connection);
    }
    void onIncomingCallEnd(const Incoming_Call_End_Type&) override { ++CallEnds; }
};

// A listener on an ephemeral loopback port with recording hooks, and peers that play the server.
class ListenerFixture : public ::testing::Test {
protected:
    explicit ListenerFixture(double speed = 1.0) : Time(speed), Listener(Hooks, Time) {}

    // Port 0 lets the system choose a free port, which connectPeer reads back through
    // serverPort().
    void SetUp() override { ASSERT_TRUE(Listener.listen(0, QHostAddress::LocalHost)); }

    QTcpSocket* connectPeer() {
        Peers.push_back(std::make_unique<QTcpSocket>());
        QTcpSocket* peer = Peers.back().get();
        peer->connectToHost(QHostAddress::LocalHost, Listener.serverPort());
        // A failed connect marks the test as failed, but the peer is still returned and kept.
        EXPECT_TRUE(peer->waitForConnected(5000));
        return peer;
    }
    QTcpSocket* send(const QByteArray& bytes) {
        QTcpSocket* peer = connectPeer();
        peer->write(bytes);
        peer->flush();
        return peer;
    }
    static bool waitFor(const std::function<bool()>& done, int ms = 5000) {
        return QTest::qWaitFor(done, ms);
    }
    static QByteArray header(quint8 id, qint32 size) {
        QByteArray out;
        // Builds only a record head, with a check word that matches id and size. Tests add their
        // own bytes, so the announced size may differ from what follows.
        Msg_Header_Type{id, MakeCheck(id, size), size}.encode(out);
        return out;
    }

    TestLog Log;
    TimeSource Time;
    RecordingHooks Hooks;
    RecordListener Listener;
    // Declared last, so the peers are destroyed before the listener they talk to.
    std::vector<std::unique_ptr<QTcpSocket>> Peers;
};
