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
SingleInstance::Claim claimAside(const QString& folder, int waitMs) {
    std::atomic<bool> done = false;
    SingleInstance::Claim result = SingleInstance::Claim::Alone;
    std::thread later([&] {
        SingleInstance second(folder);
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
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(QFile::permissions(folder) & 0x077, 0) << "the folder is the user's only";
    QSignalSpy asked(&first, &SingleInstance::activationRequested);

    EXPECT_EQ(claimAside(folder, 2000), SingleInstance::Claim::Handed);
    EXPECT_TRUE(asked.count() == 1 || asked.wait(1000));
    EXPECT_EQ(asked.count(), 1);
    // And again: the first keeps listening.
    EXPECT_EQ(claimAside(folder, 2000), SingleInstance::Claim::Handed);
    EXPECT_TRUE(asked.count() == 2 || asked.wait(1000));
}

TEST(SingleInstance, WhatAKilledRunLeftIsTakenOver) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/nirvo");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Another process holds the lock file as a running program does, and leaves a socket file
    // nobody listens on; then it is killed, as a crash or kill -9 ends a program.
    QFile socket(folder + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();
    QProcess holder;
    // One process from the lock to the kill: the shell becomes the sleep that holds it.
    holder.start(QStringLiteral("sh"),
                 {QStringLiteral("-c"),
                  QStringLiteral("exec 9>\"$1\"; flock -x 9; echo held; exec sleep 60"),
                  QStringLiteral("holder"), folder + QStringLiteral("/instance.lock")});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(holder.waitForReadyRead(5000));
    {
        SingleInstance whileHeld(folder);
        EXPECT_EQ(whileHeld.claim(200), SingleInstance::Claim::Alone)
            << "held, and nobody answers: the program runs without the check";
    }
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished());

    SingleInstance first(folder);
    EXPECT_EQ(first.claim(), SingleInstance::Claim::First);
    EXPECT_EQ(claimAside(folder, 2000), SingleInstance::Claim::Handed);
}

TEST(SingleInstance, AHeldLockWithNobodyAnsweringLetsTheProgramRun) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/nirvo");
    SingleInstance first(folder);
    ASSERT_EQ(first.claim(), SingleInstance::Claim::First);
    // The socket answers nothing: what runs there is not a program that came forward.
    QLocalServer::removeServer(first.socketPath());
    QLocalServer mute;
    ASSERT_TRUE(mute.listen(first.socketPath()));
    EXPECT_EQ(claimAside(folder, 300), SingleInstance::Claim::Alone);
}

TEST(SingleInstance, AFolderOthersCanReachIsNotUsed) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/shared");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString link = dir.path() + QStringLiteral("/link");
    ASSERT_TRUE(QFile::link(folder, link));
    SingleInstance viaLink(link);
    EXPECT_EQ(viaLink.claim(), SingleInstance::Claim::Alone);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.lock")));
}

TEST(SingleInstance, TheFolderIsInTheRuntimeFolderOrAPrivateOneInTmp) {
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("/run/user/1000"));
    EXPECT_EQ(SingleInstance::defaultFolder(environment), QStringLiteral("/run/user/1000/nirvo"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("relative"));
    EXPECT_EQ(SingleInstance::defaultFolder(environment),
              QStringLiteral("/tmp/nirvo-%1").arg(::getuid()));
    EXPECT_EQ(SingleInstance::defaultFolder(QProcessEnvironment()),
              QStringLiteral("/tmp/nirvo-%1").arg(::getuid()));
}

} // namespace
