#include "platform/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace {

// A later start claims from a thread of its own: the running one answers from the event loop.
SingleInstance::Claim claimAside(const QStringList& folders, int waitMs) {
    std::atomic<bool> done = false;
    SingleInstance::Claim result = SingleInstance::Claim::Alone;
    std::thread later([&] {
        SingleInstance second(folders);
        result = second.claim(waitMs);
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, waitMs + 3000));
    later.join();
    return result;
}

TEST(SingleInstance, ASecondStartHandsOverToTheFirst) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/nirvo");
    SingleInstance first({folder});
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(QFile::permissions(folder) & 0x077, 0) << "the folder is the user's only";
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    EXPECT_EQ(claimAside({folder}, 2000), SingleInstance::Claim::Handed);
    EXPECT_TRUE(asked.count() == 1 || asked.wait(1000));
    EXPECT_EQ(asked.count(), 1);
    // And again: the first keeps listening.
    EXPECT_EQ(claimAside({folder}, 2000), SingleInstance::Claim::Handed);
    EXPECT_TRUE(asked.count() == 2 || asked.wait(1000));
}

TEST(SingleInstance, WhatAKilledRunLeftIsTakenOver) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/nirvo");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Another process holds the folder's lock as a running program does, and leaves a socket
    // file nobody listens on; then it is killed, as a crash or kill -9 ends a program.
    QFile socket(folder + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    QProcess holder;
    // One process from the lock to the kill: the shell becomes the sleep that holds it.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9<\"$1\"; flock -x 9; echo held; exec sleep 60"),
                  QStringLiteral("holder"), folder});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    {
        SingleInstance whileHeld({folder});
        EXPECT_EQ(whileHeld.claim(200), SingleInstance::Claim::Alone)
            << "held, and nobody answers: the program runs without the check";
    }
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());

    SingleInstance first({folder});
    EXPECT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(claimAside({folder}, 2000), SingleInstance::Claim::Handed);
}

TEST(SingleInstance, AHeldLockWithNobodyAnsweringLetsTheProgramRun) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/nirvo");
    SingleInstance first({folder});
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    // The socket answers nothing: what runs there is not a program that came forward.
    QLocalServer::removeServer(first.socketPath());
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(first.socketPath()));
    EXPECT_EQ(claimAside({folder}, 300), SingleInstance::Claim::Alone);
}

TEST(SingleInstance, AFolderOthersCanReachIsNotUsedNorChanged) {
    QTemporaryDir dir;
    // A link made first by somebody else, to a folder of the user's that others may read.
    const QString folder = dir.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QFileDevice::Permissions open = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                          QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(folder, open));
    const QString link = dir.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder, link));
    SingleInstance viaLink({link});
    EXPECT_EQ(viaLink.claim(), SingleInstance::Claim::Alone);
    EXPECT_EQ(QFile::permissions(folder) & 0x7077, open)
        << "the folder behind the link keeps its mode";
    EXPECT_TRUE(QDir(folder).isEmpty());

    // The user's own folder left open to others is not used either, nor closed by path.
    SingleInstance openFolder({folder});
    EXPECT_EQ(openFolder.claim(), SingleInstance::Claim::Alone);
    EXPECT_TRUE(QDir(folder).isEmpty());
}

TEST(SingleInstance, ANameTakenInTmpLeavesTheCheckInTheNextFolder) {
    QTemporaryDir dir;
    const QString taken = dir.path() + QStringLiteral("/taken");
    const QString link = dir.path() + QStringLiteral("/link");
    const QString own = dir.path() + QStringLiteral("/cache/nirvo-instance");
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_TRUE(QFile::setPermissions(taken, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner));
    ASSERT_TRUE(QFile::link(taken, link));
    // Somebody else's folder, made before the user's first start, where the test may make one.
    const bool othersFolder =
        ::geteuid() == 0 && ::chown(QFile::encodeName(taken), 65534, 65534) == 0;
    const QStringList folders{othersFolder ? taken : link, own};

    SingleInstance first(folders);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(first.folder(), own);
    EXPECT_EQ(QFile::permissions(own) & 0x077, 0);
    QSignalSpy asked(&first, &SingleInstance::activationRequested);
    EXPECT_EQ(claimAside(folders, 2000), SingleInstance::Claim::Handed) << "the check stays on";
    EXPECT_TRUE(asked.count() == 1 || asked.wait(1000));
    EXPECT_TRUE(QDir(taken).isEmpty());
}

TEST(SingleInstance, TheFolderIsInTheRuntimeFolderOrAPrivateOneInTmp) {
    const QString tmp = QStringLiteral("/tmp/nirvo-%1").arg(::getuid());
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("HOME"), QStringLiteral("/home/ann"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1000"));
    EXPECT_EQ(SingleInstance::defaultFolders(environment),
              QStringList{QStringLiteral("/run/user/1000/nirvo")});
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("relative"));
    EXPECT_EQ(SingleInstance::defaultFolders(environment),
              QStringList({tmp, QStringLiteral("/home/ann/.cache/nirvo-instance")}));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("/var/cache/ann/"));
    EXPECT_EQ(SingleInstance::defaultFolders(environment),
              QStringList({tmp, QStringLiteral("/var/cache/ann/nirvo-instance")}));
    EXPECT_EQ(SingleInstance::defaultFolders(QProcessEnvironment()), QStringList{tmp});
}

} // namespace
