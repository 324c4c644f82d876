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
class Shell;
class TimeSource;

// The new-version notice and the installer download behind the download window: it asks the
// user, fetches the installer into the program folder, and once it is complete offers to
// disconnect, hand the installer to the desktop and end the program.
//
// A notice is acted on only when it comes from the configured server address, the installer is
// fetched only over http: or https:, and the file is never made executable or run by the program
// itself: the desktop's opener decides what to do with it and asks the user.
class VersionDownload : public QObject {
    Q_OBJECT
public:
    enum class State { Hidden, Downloading, Complete };

    struct Collaborators {
        AppMessenger& messenger;
        Shell& shell;
        const TimeSource& time;
        // The configured server address (the live settings' ServerAddress).
        std::function<QString()> serverAddress;
        // Client down, hang-up and cancelling code; false when it was refused.
        std::function<bool()> disconnectAll;
        // Ends the process at once.
        std::function<void(int exitCode)> endProcess;
        QString programDir; // the installer is stored here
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
