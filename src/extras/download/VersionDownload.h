#pragma once

#include "server/records/ServerRecords.h"

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class AppMessenger;
class InstallerDownload;
class TimeSource;

// The new-version notice and the installer download behind the download window: it asks the
// user, fetches the installer and, once it is complete, says where it is.
//
// A notice is acted on only when it comes from the configured server address and the installer
// is fetched only over http: or https:. The server steers nothing but the address: the file is
// always saved under one fixed name in the data folder, never made executable, never opened or
// run. This program is installed from its package, so the download is kept for the user to look
// at, and the program goes on running.
class VersionDownload : public QObject {
    Q_OBJECT
public:
    enum class State { Hidden, Downloading, Complete };

    // Where the download is kept, inside the program folder, and the name it always has.
    static constexpr const char* DownloadFolder = "dat/download";
    static constexpr const char* DownloadName = "NirvoInstaller.download";

    struct Collaborators {
        AppMessenger& messenger;
        const TimeSource& time;
        // The configured server address (the live settings' ServerAddress).
        std::function<QString()> serverAddress;
        QString programDir; // the installer is stored in its data folder (DownloadFolder)
        QString headPath;   // where the response header goes ("Head.txt" in the working folder)
    };

    explicit VersionDownload(Collaborators collaborators, QObject* parent = nullptr);
    ~VersionDownload() override;

    // A Version_Type record that arrived from `from`; its connection is already closed.
    void HandleVersion(const Version_Type& version, const QHostAddress& from);
    void StartDownload(const QUrl& address);

    // The download window's buttons.
    void OKBtnClick();
    void CancelBtnClick();

    State state() const { return Current; }
    QString target() const;
    InstallerDownload& download() { return *Download; }

Q_SIGNALS:
    void stateChanged(VersionDownload::State state);
    // The gauge's position, or nothing while the total length is not known.
    void gaugeChanged(std::optional<int> position);

private:
    void NMHTTPPacketRecvd(qint64 received, qint64 total);
    void NMHTTPConnectionFailed(const QString& reason);
    void setState(State state);

    Collaborators With;
    InstallerDownload* Download;
    State Current = State::Hidden;
};
