#pragma once

#include <QString>
#include <QtGlobal>

// Bounds that keep a hostile or broken sender from exhausting memory, disk, threads or time.
// Durations are nominal milliseconds of the server's TimeSource.
struct StreamServerOptions {
    // Longest data accepted; a longer announced length is refused as soon as the head arrives.
    qint64 maxDataBytes = qint64(64) * 1024 * 1024;
    // Free space the receiver always leaves on the disk, on top of what running streams reserve.
    qint64 diskReserveBytes = qint64(64) * 1024 * 1024;
    // Connections the system queues until this thread takes them. Peers dropped together (a
    // time-out, a give-way) come back together, and while this thread is busy they pile up
    // there; once the queue is full the system drops the next sender's first packet, and that
    // sender waits a whole second before it tries again. Five, the usual figure for this port,
    // cost real messages such seconds under a flood, twice in a row at times; fifty, as on the
    // record port, did not.
    int listenBacklog = 50;
    // Connections whose head is still coming, read on the server's thread without a worker.
    // Real senders spend milliseconds here; the places are for peers that stall or dribble.
    int maxHeads = 256;
    // Connections with a whole head served at once, each on a worker thread of its own.
    int maxWorkers = 16;
    // Whole heads kept waiting for a free worker; beyond this they are refused (and reported as
    // a lost message, since one was on its way).
    int maxWaiting = 16;
    // A sender that sends nothing for this long is dropped.
    qint64 idleTimeoutMs = 60 * 1000;
    // When every place for heads is taken, the connection that has waited this long for its head
    // makes way for a newcomer (a real sender sends its head at once).
    qint64 giveWayAfterMs = 1000;
    // The head (the two lengths and the sender's text, a few bytes) must be whole by then.
    qint64 headTimeoutMs = 10 * 1000;
    // No connection is held longer than this, however slowly it trickles.
    qint64 connectionTimeoutMs = qint64(3) * 60 * 60 * 1000;
    // Names of the files the server writes in its folder: prefix + random + ".part" while the
    // data arrives, ".msg" once it is whole. Leftovers of both are removed when it starts.
    QString filePrefix = QStringLiteral("stream-");
    // When set, every name says which run (process start) received the data: prefix + tag + "-"
    // + random, so that what a run left behind is paired only with what that run was told.
    QString runTag = {};
};
