/*
 * Tests VersionDownload and InstallerDownload against the httpserve helper, which serves a
 * temporary site folder, with a temporary program folder as the destination. The fixture records
 * every stateChanged and gaugeChanged emission. Tests either hand a Version_Type notice to
 * HandleVersion, which asks a question through the FakeMessenger before fetching, or start a fetch
 * directly. Results are checked on disk: the installer lands only at
 * dat/download/NirvoInstaller.download, the file in progress carries a .part suffix, and the
 * response head goes to Head.txt. Each failed transfer ends in the "Connection Failed!" box.
 */
#include "LocalServer.h"

#include "core/TimeSource.h"
#include "extras/download/InstallerDownload.h"
#include "extras/download/VersionDownload.h"
#include "support/FakeMessenger.h"
#include "support/TestLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Only notices from this address are acted upon; one from any other source is logged and ignored.
const QHostAddress Server(QStringLiteral("127.0.0.1"));

class VersionDownloadTest : public ::testing::Test {
protected:
    QTemporaryDir Program;
    QTemporaryDir Site;
    TestLog Log;
    TimeSource Time;
    FakeMessenger Messenger;
    std::unique_ptr<LocalServer> Http;
    std::unique_ptr<VersionDownload> Download;
    QList<VersionDownload::State> States;
    // nullopt when the response gives no length, otherwise a percentage.
    QList<std::optional<int>> Gauge;

    void SetUp() override {
        // Three bytes make the gauge steps easy to check: 1 of 3 gives 33, 2 of 3 gives 67.
        writeSiteFile(QStringLiteral("Nirvo9x.exe"), "abc");
        Http = std::make_unique<LocalServer>(QStringLiteral("httpserve.py"),
                                             QStringList{QStringLiteral("--root"), Site.path()});
        ASSERT_NE(Http->port(), 0);
        Download = std::make_unique<VersionDownload>(VersionDownload::Collaborators{
            Messenger, Time, [] { return QStringLiteral("127.0.0.1"); }, Program.path(),
            Program.filePath(QStringLiteral("Head.txt"))});
        QObject::connect(Download.get(), &VersionDownload::stateChanged,
                         [this](VersionDownload::State s) { States.append(s); });
        QObject::connect(Download.get(), &VersionDownload::gaugeChanged,
                         [this](std::optional<int> p) { Gauge.append(p); });
    }

    void writeSiteFile(const QString& name, const QByteArray& bytes) {
        QFile file(Site.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // query follows the slash, so helper options and redirect targets can come before the file
    // name.
    QString base(const QString& query = {}) const {
        return QStringLiteral("http://127.0.0.1:%1/").arg(Http->port()) + query;
    }
    // optional 1 gives the question starting "A New version", 0 the one starting "The Nirvo
    // version".
    Version_Type notice(const QString& downloadBase, quint8 optional = 1) const {
        Version_Type v;
        v.Version = QStringLiteral("1.31");
        v.DownloadBase = downloadBase;
        v.Optional = optional;
        return v;
    }
    // The address a notice leads to: the base followed by the installer name; the helper server
    // reads its options from the query, so they go in front of the name.
    void fetch(const QString& path) { Download->StartDownload(QUrl(base() + path)); }
    // Polls while running the event loop, which the transfer needs in order to progress.
    bool waitState(VersionDownload::State state, int ms = 10000) {
        return QTest::qWaitFor([&] { return Download->state() == state; }, ms);
    }
    bool waitBoxes(int n, int ms = 10000) {
        return QTest::qWaitFor([&] { return Messenger.shown.size() >= n; }, ms);
    }
    QByteArray read(const QString& path) const {
        QFile file(path);
        // An unreadable file yields "<missing>", which no expected content equals.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    QString target() const {
        return Program.filePath(QStringLiteral("dat/download/NirvoInstaller.download"));
    }
    // Every file under the program folder, relative to it.
    QStringList programFiles() const {
        QStringList files;
        // Hidden files are included, so a dot-file written anywhere below the program folder would
        // show up in the list.
        QDirIterator it(Program.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(Program.path()).relativeFilePath(it.next());
        files.sort();
        return files;
    }
};

TEST_F(VersionDownloadTest, DecliningEitherQuestionChangesNothing) {
    for (quint8 optional : {quint8(1), quint8(0)}) {
        SCOPED_TRACE(int(optional));
        // Each question is answered Cancel; afterwards there must be no state change, no GET on
        // the helper and no file in the program folder.
        Messenger.answers = {mrCancel};
        Version_Type v = notice(base(), optional);
        v.Version = QStringLiteral("123456"); // six characters, whole in the caption
        Download->HandleVersion(v, Server);
        ASSERT_FALSE(Messenger.shown.isEmpty());
        const FakeMessenger::Shown& box = Messenger.shown.last();
        EXPECT_EQ(box.caption, QStringLiteral("Version 123456 is available"));
        EXPECT_TRUE(box.text.startsWith(optional ? QStringLiteral("A New version")
                                                 : QStringLiteral("The Nirvo version")));
        EXPECT_EQ(box.kind, mkQuestion);
        EXPECT_EQ(box.buttons, mbOKCancel);
    }
    QTest::qWait(200);
    EXPECT_TRUE(States.isEmpty());
    EXPECT_EQ(Http->output().count(QStringLiteral("get ")), 0);
    EXPECT_EQ(QDir(Program.path()).entryList(QDir::Files), QStringList());
}

TEST_F(VersionDownloadTest, NoticeFromAnotherAddressIsIgnored) {
    Download->HandleVersion(notice(base()), QHostAddress(QStringLiteral("127.0.0.2")));
    EXPECT_TRUE(Messenger.shown.isEmpty());
    EXPECT_TRUE(States.isEmpty());
    EXPECT_EQ(Log.count(QStringLiteral("Version notice from 127.0.0.2 ignored")), 1);
}

TEST_F(VersionDownloadTest, AcceptedNoticeDownloadsTheInstallerIntoTheDataFolder) {
    Download->HandleVersion(notice(base()), Server);
    ASSERT_TRUE(waitState(VersionDownload::State::Complete));
    EXPECT_EQ(States.first(), VersionDownload::State::Downloading);
    EXPECT_TRUE(Http->output().hasLine(QStringLiteral("get /Nirvo9x.exe")));
    EXPECT_EQ(read(target()), QByteArray("abc"));
    // Once complete, the .part file is gone and the installer has no execute bit for anyone.
    EXPECT_FALSE(QFile::exists(target() + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::permissions(target()) &
                 (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser));
    // Head.txt holds the raw status line and headers of the response; Content-Length 3 matches the
    // three served bytes.
    const QByteArray head = read(Program.filePath(QStringLiteral("Head.txt")));
    EXPECT_TRUE(head.startsWith("HTTP/1.1 200 OK\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("Content-Length: 3\r\n")) << head.toStdString();
    EXPECT_EQ(Gauge.last(), 100);
}

TEST_F(VersionDownloadTest, GaugeFollowsASlowDownloadAndShowsNoPercentWithoutALength) {
    fetch(QStringLiteral("Nirvo9x.exe?slow=300"));
    ASSERT_TRUE(waitState(VersionDownload::State::Complete));
    EXPECT_TRUE(Gauge.contains(33)) << "1 of 3 bytes";
    EXPECT_TRUE(Gauge.contains(67));
    // Complete only after the last byte.
    ASSERT_GE(States.size(), 2);
    // The second-to-last state is Downloading, because Complete is emitted last, after the final
    // byte.
    EXPECT_EQ(States.at(States.size() - 2), VersionDownload::State::Downloading);

    Gauge.clear();
    // Without Content-Length the gauge reports nullopt, since no percentage can be computed, and
    // the end still sets 100.
    fetch(QStringLiteral("Nirvo9x.exe?nolength=1&slow=100"));
    ASSERT_TRUE(waitState(VersionDownload::State::Complete));
    EXPECT_TRUE(Gauge.contains(std::nullopt));
    EXPECT_EQ(Gauge.last(), 100);
    EXPECT_EQ(read(target()), QByteArray("abc"));
}

TEST_F(VersionDownloadTest, DownloadsThatGoWrongNeverLeaveAnInstallerBehind) {
    writeSiteFile(QStringLiteral("Big.exe"), QByteArray(100, 'b'));
    struct Row {
        const char* what;
        QString path;
        QByteArray partial; // what the part file keeps
    };
    // cut=50 stops after half of Big.exe, so its part keeps 50 bytes; the other rows fail before
    // any body and leave an empty part.
    const Row rows[] = {
        {"stops mid-way", QStringLiteral("Big.exe?cut=50"), QByteArray(50, 'b')},
        {"not found", QStringLiteral("Missing.exe"), QByteArray()},
        {"server error", QStringLiteral("Nirvo9x.exe?status=500"), QByteArray()},
        {"redirect to a local file", QStringLiteral("redirect?to=file:///etc/passwd"),
         QByteArray()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const qsizetype boxes = Messenger.shown.size();
        fetch(row.path);
        ASSERT_TRUE(waitBoxes(int(boxes) + 1));
        EXPECT_EQ(Messenger.shown.last().caption, QStringLiteral("Connection Failed!"));
        EXPECT_EQ(Messenger.shown.last().text,
                  QStringLiteral("Couldn't connect to server.\r\nPlease try again later."));
        EXPECT_EQ(Messenger.shown.last().kind, mkError);
        EXPECT_EQ(Download->state(), VersionDownload::State::Downloading); // window unchanged
        EXPECT_FALSE(QFile::exists(target()));
        // The same part file serves every row, and each row's content replaces the previous row's,
        // as the empty rows after the 50-byte one show.
        EXPECT_EQ(read(target() + QStringLiteral(".part")), row.partial);
    }
    // One failure log line per row, four in all.
    EXPECT_EQ(Log.count(QStringLiteral("Download failed: ")), 4);
}

TEST_F(VersionDownloadTest, RedirectsAreFollowedAndExtraBytesAreNotKept) {
    fetch(QStringLiteral("redirect?to=/Nirvo9x.exe"));
    ASSERT_TRUE(waitState(VersionDownload::State::Complete));
    EXPECT_EQ(read(target()), QByteArray("abc"));

    QFile::remove(target());
    fetch(QStringLiteral("Nirvo9x.exe?extra=1000"));
    // The helper sends more bytes than it announces; the test waits for the transfer to stop
    // rather than for a state, since it may end either way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Download->download().isRunning(); }, 10000));
    // Only the announced length can ever become the installer.
    EXPECT_TRUE(read(target()) == QByteArray("abc") || !QFile::exists(target()));
}

TEST_F(VersionDownloadTest, UnreachableServerAndRefusedAddressGiveTheConnectionBox) {
    Download->StartDownload(
        QUrl(QStringLiteral("http://127.0.0.1:%1/Nirvo9x.exe").arg(DevServerProcess::freePort())));
    ASSERT_TRUE(waitBoxes(1));
    EXPECT_EQ(Messenger.shown[0].caption, QStringLiteral("Connection Failed!"));

    Download->HandleVersion(notice(QStringLiteral("file:///etc/")), Server); // answered OK
    ASSERT_TRUE(waitBoxes(3));
    EXPECT_EQ(Messenger.shown[2].caption, QStringLiteral("Connection Failed!"));
    EXPECT_EQ(Log.count(QStringLiteral("Download failed: not an http or https address")), 1);
}

TEST_F(VersionDownloadTest, CancelStopsTheTransferAndKeepsWhatCame) {
    writeSiteFile(QStringLiteral("Big.exe"), QByteArray(100, 'b'));
    fetch(QStringLiteral("Big.exe?slow=200&piece=10"));
    // Cancels only once at least ten bytes are in the part file, so the transfer is surely
    // mid-way.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QFileInfo(target() + QStringLiteral(".part")).size() >= 10; }, 10000));
    Download->CancelBtnClick();
    EXPECT_EQ(Download->state(), VersionDownload::State::Hidden);
    // After Cancel the form is hidden; 500 ms later the part has not grown and holds between 10
    // and 99 bytes, with no installer and no box.
    const qint64 kept = QFileInfo(target() + QStringLiteral(".part")).size();
    QTest::qWait(500);
    EXPECT_EQ(QFileInfo(target() + QStringLiteral(".part")).size(), kept) << "nothing more";
    EXPECT_GE(kept, 10);
    EXPECT_LT(kept, 100);
    EXPECT_FALSE(QFile::exists(target()));
    EXPECT_TRUE(Messenger.shown.isEmpty());
}

// The notice comes from the network: whatever its address names, the file lands under the one
// fixed name in the data folder, is never executable, is never handed to the desktop, and the
// program stays connected and running.
TEST_F(VersionDownloadTest, HostileNoticeIsKeptUnderTheFixedNameAndNeverOpened) {
    writeSiteFile(QStringLiteral("payload.desktop"), "[Desktop Entry]\nExec=sh -c evil\n");
    writeSiteFile(QStringLiteral("payload.sh"), "#!/bin/sh\nevil\n");
    struct Row {
        const char* what;
        QString downloadBase; // the installer name follows it
        QByteArray body;
    };
    const Row rows[] = {
        {"plain notice", base(), "abc"},
        {"a desktop entry behind a redirect",
         base(QStringLiteral("redirect?to=/payload.desktop&name=")),
         "[Desktop Entry]\nExec=sh -c evil\n"},
        {"a path that climbs out of the folder",
         base(QStringLiteral("redirect?to=/payload.sh&name=../../../.local/bin/")),
         "#!/bin/sh\nevil\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Messenger.shown.clear();
        // OK accepts the question, which starts the fetch.
        Messenger.answers = {mrOK};
        Download->HandleVersion(notice(row.downloadBase), Server);
        ASSERT_TRUE(waitState(VersionDownload::State::Complete));
        EXPECT_EQ(read(target()), row.body);
        EXPECT_EQ(programFiles(),
                  (QStringList{QStringLiteral("Head.txt"),
                               QStringLiteral("dat/download/NirvoInstaller.download")}));
        EXPECT_FALSE(QFile::permissions(target()) &
                     (QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther | QFile::ExeUser));

        // OK shows a single notice with the target's absolute path, hides the form and leaves the
        // file in place, unchanged.
        Download->OKBtnClick();
        ASSERT_EQ(Messenger.shown.size(), 2);
        const FakeMessenger::Shown& box = Messenger.shown.last();
        EXPECT_EQ(box.caption, QStringLiteral("Download Finished"));
        EXPECT_EQ(box.kind, mkNotice);
        EXPECT_EQ(box.buttons, mbOK);
        EXPECT_TRUE(box.text.contains(QFileInfo(target()).absoluteFilePath()))
            << qPrintable(box.text);
        EXPECT_TRUE(box.text.contains(QStringLiteral("installed from its package")));
        EXPECT_EQ(Download->state(), VersionDownload::State::Hidden);
        EXPECT_EQ(read(target()), row.body);
    }
}

// A header file that cannot be written fails the download with the reason, rather than leaving
// an installer beside a header that does not describe it.
TEST_F(VersionDownloadTest, AHeaderFileThatCannotBeWrittenFailsTheDownload) {
    // no-such-folder does not exist, so writing Head.txt fails with ENOENT.
    const QString head = Program.filePath(QStringLiteral("no-such-folder/Head.txt"));
    InstallerDownload download(Program.filePath(QStringLiteral("installer")), head, Time);
    QString reason;
    bool completed = false;
    QObject::connect(&download, &InstallerDownload::failed,
                     [&](const QString& why) { reason = why; });
    QObject::connect(&download, &InstallerDownload::completed, [&] { completed = true; });
    download.start(QUrl(base(QStringLiteral("Nirvo9x.exe"))));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reason.isEmpty() || completed; }, 10000));
    EXPECT_FALSE(completed);
    // The reason is "cannot write" followed by the path and the system's text for ENOENT, and no
    // installer file is left behind.
    EXPECT_EQ(reason, QStringLiteral("cannot write %1: %2")
                          .arg(head, QString::fromLocal8Bit(std::strerror(ENOENT))));
    EXPECT_FALSE(QFile::exists(Program.filePath(QStringLiteral("installer"))));
}

} // namespace
