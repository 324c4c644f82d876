/*
 * Turns a version record into a download. The sender is checked against the configured server, the
 * user is asked, and the address built from the record is handed to the owned InstallerDownload.
 * That object's progress, failure and completion signals drive the gauge, the error message and
 * the window state. The window's OK button only reports where the file was kept; Cancel stops the
 * transfer. Every state change passes through setState, which signals it.
 */
#include "extras/download/VersionDownload.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "extras/download/InstallerDownload.h"
#include "extras/download/VersionNotice.h"

#include <QDir>
#include <QFileInfo>

// The target is <programDir>/dat/download/NirvoInstaller.download whatever the record says. The
// download object is a child of this one, so it is deleted with it.
VersionDownload::VersionDownload(Collaborators collaborators, QObject* parent)
    : QObject(parent), With(std::move(collaborators)),
      Download(new InstallerDownload(QDir(With.programDir)
                                         .filePath(QLatin1String(DownloadFolder) +
                                                   QLatin1Char('/') + QLatin1String(DownloadName)),
                                     With.headPath, With.time, this)) {
    connect(Download, &InstallerDownload::progress, this, &VersionDownload::NMHTTPPacketRecvd);
    connect(Download, &InstallerDownload::failed, this, &VersionDownload::NMHTTPConnectionFailed);
    // Completion sets the gauge to 100 first, since the last progress value is empty when no
    // length was announced.
    connect(Download, &InstallerDownload::completed, this, [this] {
        Q_EMIT gaugeChanged(100);
        setState(State::Complete);
    });
}

VersionDownload::~VersionDownload() = default;

QString VersionDownload::target() const {
    return Download->target();
}

void VersionDownload::HandleVersion(const Version_Type& version, const QHostAddress& from) {
    // Without a serverAddress callback the address is empty, which FromConfiguredServer refuses,
    // so every notice is then ignored.
    const QString server = With.serverAddress ? With.serverAddress() : QString();
    if (!VersionNotice::FromConfiguredServer(from, server)) {
        WriteLog(QStringLiteral("Version notice from %1 ignored: not the server address")
                     .arg(from.toString()));
        return;
    }
    const int answer = With.messenger.ShowAppMessage(VersionNotice::Caption(version.Version),
                                                     VersionNotice::QuestionText(version.Optional),
                                                     mkQuestion, mbOKCancel);
    // Any answer other than mrOK drops the notice without changing the state.
    if (answer != mrOK)
        return;
    const std::optional<QUrl> address = VersionNotice::DownloadAddress(version.DownloadBase);
    // The window enters Downloading before the address is checked. A refused address is therefore
    // shown through the same failure message as a network failure, and StartDownload sets the
    // state again.
    setState(State::Downloading);
    if (!address) {
        NMHTTPConnectionFailed(QStringLiteral("not an http or https address: ") +
                               version.DownloadBase);
        return;
    }
    StartDownload(*address);
}

void VersionDownload::StartDownload(const QUrl& address) {
    setState(State::Downloading);
    Q_EMIT gaugeChanged(0);
    WriteLog(QStringLiteral("Downloading ") + address.toString());
    const QString folder = QFileInfo(target()).absolutePath();
    // start() opens the .part file in this folder, so the folder must exist first; mkpath also
    // succeeds when it already exists.
    if (!QDir().mkpath(folder)) {
        NMHTTPConnectionFailed(QStringLiteral("cannot create ") + folder);
        return;
    }
    Download->start(address);
}

void VersionDownload::NMHTTPPacketRecvd(qint64 received, qint64 total) {
    Q_EMIT gaugeChanged(VersionNotice::GaugePosition(received, total));
}

// The state is not changed here. Every failure, including a size or disk failure, shows the same
// connection message, and the exact reason goes only to the log.
void VersionDownload::NMHTTPConnectionFailed(const QString& reason) {
    WriteLog(QStringLiteral("Download failed: ") + reason);
    With.messenger.ShowAppMessage(QStringLiteral("Connection Failed!"),
                                  QStringLiteral("Couldn't connect to server.\r\n"
                                                 "Please try again later."),
                                  mkError, mbOK);
}

void VersionDownload::OKBtnClick() {
    // Running a Windows installer gains nothing here, and a hostile notice must not get the
    // desktop to open whatever it names: the file is only kept, and the user told where.
    WriteLog(QStringLiteral("Download kept in ") + target());
    With.messenger.ShowAppMessage(
        QStringLiteral("Download Finished"),
        QStringLiteral("Download successfully finished.\r\nThe new version was saved as:\r\n") +
            QDir::toNativeSeparators(QFileInfo(target()).absoluteFilePath()) +
            QStringLiteral("\r\nThis version of Nirvo is installed from its package: please "
                           "update it with your system's package manager. The downloaded file "
                           "is not run."),
        mkNotice, mbOK);
    setState(State::Hidden);
}

void VersionDownload::CancelBtnClick() {
    // Aborting keeps what was received in the .part file; the next start truncates it.
    Download->abort();
    setState(State::Hidden);
}

void VersionDownload::setState(State state) {
    // Signalled even when the state does not change, as when StartDownload follows HandleVersion.
    Current = state;
    Q_EMIT stateChanged(state);
}
