// Drives the record listening port the way a busy server would: many peers at once, each
// connecting, sending one record and waiting for the port to close the connection.
#include "messages/listen/RecordListener.h"
#include "server/records/ServerRecords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Counts every record the listener hands over. The atomic counter is read before and after each
// phase, and accepting each notice keeps the count equal to the records sent.
struct CountingHooks : ListenerHooks {
    std::atomic<long> Records{0};
    bool onMessageNotice(const Message_Notice_Type&) override {
        ++Records;
        return true;
    }
    void onServerUp() override { ++Records; }
    void onTextMessage(const QString&) override { ++Records; }
    void onVersion(const Version_Type&, const QHostAddress&) override { ++Records; }
    void onIncomingCall(const Incoming_Call_Type&, QTcpSocket*) override { ++Records; }
    void onIncomingCallEnd(const Incoming_Call_End_Type&) override { ++Records; }
};

// Parses a line such as "VmRSS:   12345 kB": after the 6-character label it trims and takes the
// first word, 12345. It returns -1 if the file or line is missing.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

// One peer: `count` connections one after another, each carrying one record.
void peer(quint16 port, long count, const QByteArray& record, std::atomic<long>& failures) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (long i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        // A failed connect or short send counts as a failure, and the peer moves on to its next
        // connection.
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::send(fd, record.constData(), size_t(record.size()), 0) != record.size()) {
            ++failures;
            ::close(fd);
            continue;
        }
        char sink[64];
        // Draining until recv returns 0 or an error makes the peer wait for the port to close
        // before opening the next connection.
        while (::recv(fd, sink, sizeof sink, 0) > 0) {
        } // the port closes the connection once the record is dispatched
        ::close(fd);
    }
}

struct Phase {
    double seconds;
    long records;
    long failures;
};

Phase run(QCoreApplication& app, RecordListener& listener, CountingHooks& hooks, int peers,
          long perPeer) {
    // The count is cumulative across phases, so the warm-up's records are subtracted through this
    // baseline.
    const long start = hooks.Records.load();
    std::atomic<long> failures{0};
    std::atomic<int> done{0};
    Message_Notice_Type notice;
    notice.MsgNumber = 1;
    // Peers alternate by index parity between a message notice and a server-up record.
    const QByteArray records[2] = {notice.encode(), Server_Up_Type().encode()};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> threads;
    for (int i = 0; i < peers; ++i)
        threads.emplace_back([&, i] {
            peer(listener.serverPort(), perPeer, records[i % 2], failures);
            ++done;
        });
    QTimer poll;
    // The main thread must run the event loop to serve the listener, so a 5 ms timer checks when
    // every peer has finished and then leaves exec.
    QObject::connect(&poll, &QTimer::timeout, &app, [&] {
        if (done.load() == peers)
            app.quit();
    });
    poll.start(5);
    app.exec();
    for (auto& t : threads)
        t.join();
    // elapsed() is in milliseconds, so dividing by 1000 gives seconds.
    return {clock.elapsed() / 1000.0, hooks.Records.load() - start, failures.load()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int peers = argc > 1 ? std::atoi(argv[1]) : 32;
    const long total = argc > 2 ? std::atol(argv[2]) : 100000;

    const TimeSource time;
    CountingHooks hooks;
    RecordListener listener(hooks, time);
    if (!listener.listen(0, QHostAddress::LocalHost)) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }

    // Per-peer count for the warm-up: with 32 peers, 2000 / 32 + 1 = 63 connections each.
    run(app, listener, hooks, peers, 2000 / peers + 1); // warm-up: sockets, allocator pools
    const long before = residentKb();
    // Integer division: 100,000 / 32 = 3125 each, or 100,000 in all, but with 3 peers 33,333 each
    // gives 99,999. The expected totals below use the same product.
    const Phase phase = run(app, listener, hooks, peers, total / peers);
    // Lets pending closes and deletions run before memory is read again.
    app.processEvents();
    const long after = residentKb();

    std::printf("peers=%d connections=%ld records=%ld failures=%ld seconds=%.2f\n", peers,
                (total / peers) * peers, phase.records, phase.failures, phase.seconds);
    std::printf("records_per_second=%.0f\n", phase.records / phase.seconds);
    std::printf("rss_kb_before=%ld rss_kb_after=%ld growth_kb=%ld open_connections=%d\n", before,
                after, after - before, listener.server().connectionCount());
    // Exits 2 unless there were no failures and every connection's record arrived.
    return phase.failures == 0 && phase.records == (total / peers) * peers ? 0 : 2;
}
