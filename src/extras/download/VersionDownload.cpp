#include "extras/download/VersionDownload.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "extras/download/InstallerDownload.h"
#include "extras/download/VersionNotice.h"
#include "platform/shell/Shell.h"

#include <QDir>

VersionDownload::VersionDownload(Collaborators collaborators, QObject* parent)
    : QObject(parent), With(std::move(collaborators)),
      Download(new InstallerDownload(QDir(With.programDir).filePath(QStringLiteral("Nirvo.exe")),
                                     With.headPath, With.time, this)) {
    connect(Download, &InstallerDownload::progress, this, &VersionDownload::NMHTTPPacketRecvd);
    connect(Download, &InstallerDownload::failed, this, &VersionDownload::NMHTTPConnectionFailed);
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
    const QString server = With.serverAddress ? With.serverAddress() : QString();
    if (!VersionNotice::FromConfiguredServer(from, server)) {
        WriteLog(QStringLiteral("Version notice from %1 ignored: not the server address")
                     .arg(from.toString()));
        return;
    }
    const int answer = With.messenger.ShowAppMessage(VersionNotice::Caption(version.Version),
                                                     VersionNotice::QuestionText(version.Optional),
                                                     mkQuestion, mbOKCancel);
    if (answer != mrOK)
        return;
    const std::optional<QUrl> address = VersionNotice::DownloadAddress(version.DownloadBase);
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
    Download->start(address);
}

void VersionDownload::NMHTTPPacketRecvd(qint64 received, qint64 total) {
    Q_EMIT gaugeChanged(VersionNotice::GaugePosition(received, total));
}

void VersionDownload::NMHTTPConnectionFailed(const QString& reason) {
    WriteLog(QStringLiteral("Download failed: ") + reason);
    With.messenger.ShowAppMessage(QStringLiteral("Connection Failed!"),
                                  QStringLiteral("Couldn't connect to server.\r\n"
                                                 "Please try again later."),
                                  mkError, mbOK);
}

void VersionDownload::OKBtnClick() {
    const int answer = With.messenger.ShowAppMessage(
        QStringLiteral("Download Finished"),
        QStringLiteral("Download successfully finished.\r\n"
                       "Would you like to close Nirvo and run installation?\r\n"
                       "(This will disconnect you from the internet)"),
        mkQuestion, mbOKCancel);
    if (answer != mrOK) {
        setState(State::Hidden);
        return;
    }
    // Refused while a voice message arrives; the window stays so the user can try again.
    if (With.disconnectAll && !With.disconnectAll())
        return;
    With.shell.openUrl(QUrl::fromLocalFile(target()));
    if (With.endProcess)
        With.endProcess(0);
}

void VersionDownload::CancelBtnClick() {
    Download->abort();
    setState(State::Hidden);
}

void VersionDownload::setState(State state) {
    Current = state;
    Q_EMIT stateChanged(state);
}
