// What a peer sees when the process holding the other end of its connection dies, or closes it.
#include "platform/net/ConnectionEnd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// None leaves the accepted socket as it is. ResetUnlessClosedInOrder marks it right after accept.
// ThenClosedInOrder marks it and also closes it in order once the ping is read.
enum class Mark { None, ResetUnlessClosedInOrder, ThenClosedInOrder };
enum class End { Killed, Exits };

struct EndCase {
    const char* name;
    Mark mark;
    End end;
    bool peerSeesReset;
};

// The peer's view of the end: true for a reset, false for an orderly end of the data.
bool endSeenByPeer(Mark mark, End end) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::listen(listener, 1), 0);
    // sin_port is 0 from the zero initialiser, so the system picks a free loopback port, which
    // getsockname reads back for the peer to connect to.
    EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int ready[2];
    // The pipe makes the parent wait until the child has read the ping and done its marking, so
    // the kill cannot come before them.
    EXPECT_EQ(::pipe(ready), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        // The holder: takes the connection, reads what the peer sent, says so, then ends.
        const int connection = ::accept(listener, nullptr, nullptr);
        if (mark != Mark::None)
            ConnectionEnd::resetUnlessClosedInOrder(connection);
        char record[4];
        if (::read(connection, record, sizeof record) != sizeof record)
            ::_exit(3);
        if (mark == Mark::ThenClosedInOrder)
            ConnectionEnd::closeInOrder(connection);
        (void)!::write(ready[1], "r", 1);
        if (end == End::Exits)
            ::_exit(0); // the system closes what the process held
        // In the killed cases the child waits here for SIGKILL, which cannot be caught, so none of
        // the child's own code closes the socket.
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    const int peer = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(::write(peer, "ping", 4), 4);
    char byte = 0;
    EXPECT_EQ(::read(ready[0], &byte, 1), 1);
    if (end == End::Killed)
        ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    char buffer[16];
    const ssize_t got = ::recv(peer, buffer, sizeof buffer, 0);
    // errno is saved at once because the close calls below may change it.
    const int error = errno;
    ::close(peer);
    ::close(ready[0]);
    ::close(listener);
    EXPECT_LE(got, 0) << "the holder sent nothing";
    // A reset shows as recv failing with ECONNRESET, while a return of 0 is an orderly end of the
    // data.
    return got < 0 && error == ECONNRESET;
}

TEST(ConnectionEnd, APeerTellsADeadHolderFromADeliberateClose) {
    const EndCase cases[] = {
        {"unmarked, killed: looks like a close on purpose", Mark::None, End::Killed, false},
        {"marked, killed", Mark::ResetUnlessClosedInOrder, End::Killed, true},
        {"marked, exits without closing in order", Mark::ResetUnlessClosedInOrder, End::Exits,
         true},
        {"marked, closed in order, then exits", Mark::ThenClosedInOrder, End::Exits, false},
        {"marked, closed in order, then killed", Mark::ThenClosedInOrder, End::Killed, false},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(endSeenByPeer(c.mark, c.end), c.peerSeesReset);
    }
}

TEST(ConnectionEnd, NoSocketIsRefused) {
    // -1 is no socket, and both calls return false for it.
    EXPECT_FALSE(ConnectionEnd::resetUnlessClosedInOrder(-1));
    EXPECT_FALSE(ConnectionEnd::closeInOrder(-1));
}

} // namespace
