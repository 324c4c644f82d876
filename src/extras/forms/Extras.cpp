/*
 * Builds the three extras from one set of collaborators and wires each to its window: the banner
 * channel to a hidden label that takes each new picture, the version download to its progress
 * dialog, and the invitation logic to its e-mail dialog. The logic objects are owned here, while
 * the dialogs and the label are parented to the main window. Outside calls are passed on: ports to
 * the banner, version records to the download, and the menu click to the invitation dialog.
 */
#include "extras/forms/Extras.h"

#include "extras/forms/TDownloadForm.h"
#include "extras/forms/TEMailForm.h"

#include <QDir>
#include <QLabel>
#include <QPixmap>

// The path of Head.txt is resolved against the working directory at the moment of construction.
Extras::Extras(Collaborators c, QObject* parent)
    : QObject(parent), Banner(std::make_unique<CommercialChannel>(c.datDir, c.time)),
      Download(std::make_unique<VersionDownload>(VersionDownload::Collaborators{
          c.messenger, c.time, c.serverAddress, c.programDir,
          QDir::current().absoluteFilePath(QStringLiteral("Head.txt"))})),
      Invitation(std::make_unique<FriendInvitation>(
          FriendInvitation::Collaborators{c.registry, c.messenger, c.time, c.smtpHost})) {
    DownloadForm = new TDownloadForm(*Download, &c.mainWindow);
    EMailForm = new TEMailForm(*Invitation, &c.mainWindow);

    // The banner area: hidden, as nothing in the program shows it.
    CommercialImg = new QLabel(&c.mainWindow);
    CommercialImg->setObjectName(QStringLiteral("CommercialImg"));
    CommercialImg->setAccessibleName(QStringLiteral("Banner"));
    CommercialImg->setGeometry(264, 200, 89, 40);
    CommercialImg->setScaledContents(true);
    CommercialImg->hide();
    // Each new picture replaces the label's pixmap and is stretched to the 89x40 area, since
    // scaled contents is on.
    connect(
        Banner.get(), &CommercialChannel::pictureChanged, CommercialImg,
        [this](const QImage& picture) { CommercialImg->setPixmap(QPixmap::fromImage(picture)); });
}

Extras::~Extras() = default;

void Extras::StartBannerPorts(Ports ports) {
    Banner->listenLinks(ports.banner);
    Banner->listenPictures(ports.picture);
}

void Extras::HandleVersion(const Version_Type& version, const QHostAddress& from) {
    Download->HandleVersion(version, from);
}

void Extras::SendE1Click() {
    EMailForm->exec();
}
