#pragma once

#include "extras/banner/CommercialChannel.h"
#include "extras/download/VersionDownload.h"
#include "extras/invite/FriendInvitation.h"

#include <QHostAddress>
#include <QObject>
#include <functional>
#include <memory>

class AppMessenger;
class QLabel;
class QWidget;
class Registry;
class TDownloadForm;
class TEMailForm;
class TimeSource;

// The banner, the version download and the invitation, put together for the main window: their
// logic, their windows (created hidden, owned by the main window) and the hidden banner area.
class Extras : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        QWidget& mainWindow;
        Registry& registry;
        AppMessenger& messenger;
        const TimeSource& time;
        std::function<QString()> smtpHost;      // the live SMTP setting
        std::function<QString()> serverAddress; // the live server address
        QString datDir;
        QString programDir;
    };
    struct Ports {
        quint16 banner = CommercialChannel::LinkPort;
        quint16 picture = CommercialChannel::PicturePort;
    };

    explicit Extras(Collaborators collaborators, QObject* parent = nullptr);
    ~Extras() override;

    // The banner's two ports start listening; a taken port is only logged.
    void StartBannerPorts(Ports ports);
    // A version record from the listening port.
    void HandleVersion(const Version_Type& version, const QHostAddress& from);
    // The Help menu's "Invite a Friend": the dialog, modally.
    void SendE1Click();

    CommercialChannel& banner() { return *Banner; }
    VersionDownload& versionDownload() { return *Download; }
    FriendInvitation& invitation() { return *Invitation; }
    TDownloadForm* downloadForm() const { return DownloadForm; }
    TEMailForm* emailForm() const { return EMailForm; }
    QLabel* commercialImg() const { return CommercialImg; }

private:
    std::unique_ptr<CommercialChannel> Banner;
    std::unique_ptr<VersionDownload> Download;
    std::unique_ptr<FriendInvitation> Invitation;
    TDownloadForm* DownloadForm = nullptr;
    TEMailForm* EMailForm = nullptr;
    QLabel* CommercialImg = nullptr;
};
