#include "platform/shell/SingleInstance.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLockFile>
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

TEST(SingleInstance, WhatACrashedRunLeftIsTakenOver) {
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/nirvo");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A lock naming a process that is gone, and its socket file.
    QProcess gone;
    gone.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(gone.waitForStarted());
    const qint64 gonePid = gone.processId();
    ASSERT_TRUE(gone.waitForFinished());
    QByteArray contents;
    {
        QLockFile sample(dir.path() + QStringLiteral("/sample.lock"));
        ASSERT_TRUE(sample.tryLock(0));
        QFile held(dir.path() + QStringLiteral("/sample.lock"));
        ASSERT_TRUE(held.open(QIODevice::ReadOnly));
        contents = held.readAll();
    }
    contents.replace(0, contents.indexOf('\n'), QByteArray::number(gonePid));
    QFile lock(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(contents);
    lock.close();
    QFile socket(folder + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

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
