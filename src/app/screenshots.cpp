// Renders each window of the program into a PNG file, for looking at them without a desktop.
// Usage: nirvo_screenshots [--stay] <output folder>. With a tray host on the display it also shoots
// the whole screen, tray included. With --stay every window is shown again afterwards, all at
// once, and the program prints "ready" and runs until it is ended, so that accessibility tools
// can look at them (tests/accessibility).
#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "core/TimeSource.h"
#include "extras/forms/Extras.h"
#include "extras/forms/TDownloadForm.h"
#include "extras/forms/TEMailForm.h"
#include "line/forms/TConnForm.h"
#include "line/forms/TConnectingForm.h"
#include "line/forms/TDisconnectForm.h"
#include "line/forms/TPassForm.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TFolderForm.h"
#include "messages/forms/TMessageListView.h"
#include "messages/forms/TMoveForm.h"
#include "messages/forms/TPlayerBar.h"
#include "messages/forward/MailForwarder.h"
#include "messages/forward/forms/ForwardForm.h"
#include "messages/notify/forms/TCallForm.h"
#include "messages/playback/MessagePlayback.h"
#include "messages/store/CallData.h"
#include "messages/store/SpeechMark.h"
#include "phonebook/forms/PhoneListView.h"
#include "phonebook/forms/TPhoneBookForm.h"
#include "phonebook/store/PhonebookEntry.h"
#include "phonebook/store/PhonebookStore.h"
#include "platform/dialup/FakeDialupDirectory.h"
#include "platform/dialup/LineCheck.h"
#include "platform/media/FakeMedia.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/shell/Shell.h"
#include "server/forms/TUserForm.h"
#include "server/records/PhoneNumber.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/ClientProgram.h"
#include "shell/forms/LineCheckWindow.h"
#include "shell/forms/TAboutBox.h"
#include "shell/forms/TClientForm.h"
#include "shell/forms/TSplashForm.h"
#include "ui/AppMessageBox.h"
#include "ui/Artwork.h"
#include "ui/TImageButton.h"
#include "ui/TMsgForm.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <vector>

namespace {
class NoShell : public Shell {
public:
    void openUrl(const QUrl&) override {}
};
class NoMessenger : public AppMessenger {
public:
    int ShowAppMessage(const QString&, const QString&, MsgKind, MsgButtons, int) override {
        return mrOK;
    }
};

QString OutDir;

void save(QWidget* w, const QString& name) {
    w->show();
    QTest::qWait(150); // let animations and layouts settle
    const QString path = OutDir + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!w->grab().save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}
} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool stay = args.removeAll(QStringLiteral("--stay")) > 0;
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: %s [--stay] <output folder>\n", argv[0]);
        return 2;
    }
    OutDir = QDir(args[0]).absolutePath();
    QDir().mkpath(OutDir);

    // A program folder with the shipped data, a few messages and a phonebook entry, so the
    // windows look lived in.
    QTemporaryDir programDir;
    const QString dat = programDir.path() + QStringLiteral("/dat");
    QDir().mkpath(dat + QStringLiteral("/rings"));
    QDir().mkpath(dat + QStringLiteral("/calls/inbox"));
    QDir().mkpath(dat + QStringLiteral("/phonebook"));
    QFile::copy(QStringLiteral(NIRVO_DATA_DIR "/Nirvo.ini"), dat + QStringLiteral("/Nirvo.ini"));
    const struct {
        qint32 number;
        const char* area;
        const char* local;
        double time;
        const char* ext;
        int seconds;
        const char* heard; // what the speech mark says, or none
    } samples[] = {{41, "03", "5551234", 46366.39, ".cxo", 83, nullptr},
                   {42, "", "5559876", 46367.42, ".cxn", 14, "dial, busy or ringing tone"},
                   {43, "04", "8123456", 46367.61, ".cxn", 27, nullptr}};
    for (const auto& m : samples) {
        Call_Info_Type info;
        info.MsgNumber = m.number;
        info.Caller = Phone_Number_Type(QLatin1String(m.area), QLatin1String(m.local));
        info.CallTime = m.time;
        const QString inbox = dat + QStringLiteral("/calls/inbox/");
        WriteInfoFile(inbox, info, QLatin1String(m.ext));
        QFile wav(inbox + MessageFileName(m.number) + QStringLiteral(".wav"));
        if (wav.open(QIODevice::WriteOnly))
            wav.resize(44 + 12000 * qint64(m.seconds));
        if (m.heard)
            SpeechMark::write(inbox + MessageFileName(m.number), QLatin1String(m.heard));
    }
    // Message 42 has its sound, for the player's picture.
    QFile sound(dat + QStringLiteral("/calls/inbox/00000042.wav"));
    if (sound.open(QIODevice::WriteOnly))
        sound.write("RIFF");
    sound.close();
    QDir::setCurrent(programDir.path());

    MemoryRegistry registry;
    // A modem port is known, so start-up does not probe the machine's serial ports.
    registry.openKey(QStringLiteral("Software\\Nirvo\\Comport"), true);
    registry.writeInteger(QStringLiteral("Software\\Nirvo\\Comport"), QStringLiteral("Comport"), 2);
    NoMessenger messenger;
    NoShell shell;
    // Dial-up entries and devices of a machine that has them.
    FakeDialupDirectory dialup;
    dialup.entries = {QStringLiteral("Home ISP"), QStringLiteral("Work ISP")};
    dialup.devices = {QStringLiteral("COM2"), QStringLiteral("COM3")};
    // A player that plays nothing, so the picture shows a message part way whatever the machine.
    FakeMedia media;
    media.length = 117000;
    ClientProgram program(registry, messenger, shell, ServicePlayers{nullptr, nullptr, &media},
                          ProgramAdapters{nullptr, &dialup});
    program.client().EndProcess = [](int) {};
    if (!program.Start(programDir.path(), ServicePorts::ephemeral())) {
        std::fprintf(stderr, "nirvo_screenshots: the program did not start\n");
        return 1;
    }
    program.FinishStart();
    TClientForm& client = program.client();
    Phonebook_Entry_Type(program.services().phonebook(), QStringLiteral("Dana"), QString(),
                         QStringLiteral("dana@example.com"), QStringLiteral("035551234"),
                         QStringLiteral("Levi"));
    program.services().browser().LoadMessageList();

    client.connForm()->StatusBar1->showMessage(QStringLiteral("Disconnected/Offline"));
    save(client.connForm(), QStringLiteral("connection-dialog"));
    {
        // The line's windows as a connect and a disconnect show them.
        TConnForm* conn = client.connForm();
        // The dialog during a call: disabled, its progress texts still legible.
        conn->setDialogEnabled(false);
        conn->setStatusText(QStringLiteral("Connecting/Dialling (modem)"));
        save(conn, QStringLiteral("connection-dialog-dialling"));
        conn->setDialogEnabled(true);
        conn->setStatusText(QStringLiteral("Disconnected/Offline"));
        conn->showConnecting(QStringLiteral("Connecting to the internet..."), true);
        conn->setConnectingTitle(QStringLiteral("Dialing 5551234..."));
        save(conn->connectingForm(), QStringLiteral("connecting-window"));
        conn->hideConnecting();
        conn->showDisconnecting();
        conn->startCountdown(25000);
        conn->disconnectForm()->Timer.stop();
        conn->disconnectForm()->SecondsLabel->setText(QStringLiteral("17"));
        conn->disconnectForm()->ProgressBar1->setValue(8);
        save(conn->disconnectForm(), QStringLiteral("disconnecting-window"));
        conn->hideDisconnecting();
        TPassForm pass;
        pass.EditUserName->setText(QStringLiteral("dana"));
        pass.EditPassword->setText(QStringLiteral("secret"));
        save(&pass, QStringLiteral("credentials-dialog"));
        pass.hide();
    }
    save(&client, QStringLiteral("main-window"));
    {
        // The player with message 42 paused part way, at one and a half times the speed.
        MessageBrowser& browser = program.services().browser();
        for (int row = 0; row < browser.messages().count(); ++row)
            if (browser.messages().record(row).MsgNumber == 42)
                browser.listView()->setCurrentIndex(browser.listView()->indexOfRow(row));
        MessagePlayback& playback = program.services().playback();
        playback.setSpeed(1.5);
        program.services().TbPlayClick();
        playback.TogglePause();
        media.setPosition(42000);
        save(&client, QStringLiteral("main-window-player"));
        // Its menu, with the keys.
        QMenu* menu = program.services().playerBar().menu();
        menu->popup(client.mapToGlobal(QPoint(200, 20)));
        save(menu, QStringLiteral("player-menu"));
        menu->hide();
        playback.StopPlaying();
        // The search typed and the message without speech selected, as the keyboard leaves it.
        TMessageListView* list = program.services().browser().listView();
        list->searchEdit()->setText(QStringLiteral("555"));
        list->setCurrentIndex(list->indexOfRow(program.services().browser().messages().rowOf(
            program.services().browser().InboxDir() + QStringLiteral("00000042.cxn"))));
        save(&client, QStringLiteral("main-window-search"));
        list->searchEdit()->clear();
    }
    client.showPhoneList();
    program.services().phoneList().LoadPhonebookList();
    save(&client, QStringLiteral("main-window-phonebook"));
    // Windows made here are kept for --stay.
    std::vector<std::unique_ptr<QWidget>> kept;
    {
        auto editor = std::make_unique<TPhoneBookForm>(program.services().phonebook(), messenger,
                                                       QStringLiteral("035551234"));
        save(editor.get(), QStringLiteral("phonebook-editor"));
        editor->hide();
        kept.push_back(std::move(editor));
    }
    client.showMessageList();
    {
        // The folder dialogs, the move one as it opens: modally, filled with the folder tree.
        MessageBrowser& browser = program.services().browser();
        TFolderForm* folder = browser.folderForm();
        folder->setWindowTitle(QStringLiteral("Create New Folder"));
        save(folder, QStringLiteral("create-folder"));
        folder->hide();
        TMoveForm* move = browser.moveForm();
        QTimer::singleShot(0, move, [move] {
            save(move, QStringLiteral("move-message"));
            move->reject();
        });
        move->ChooseFolder(browser.folders().tree(), QStringLiteral("dat/calls/"));
    }
    {
        // The Message menu and the list's popup with a played message selected: Save As, Copy
        // Number, Mark as Unread and Call Back are on.
        TMessageListView* list = program.services().browser().listView();
        list->setCurrentIndex(list->model()->index(0, 0));
        for (const char* name : {"Message1", "MsgPopup"}) {
            auto* menu = client.findChild<QMenu*>(QLatin1String(name));
            if (!menu)
                continue;
            menu->popup(client.mapToGlobal(QPoint(120, 120)));
            save(menu, QLatin1String(name) == QLatin1String("Message1")
                           ? QStringLiteral("message-menu")
                           : QStringLiteral("message-popup"));
            menu->hide();
        }
    }
    {
        // The Properties dialog, one picture per page.
        TPropForm* props = client.propForm();
        const struct {
            QWidget* panel;
            TImageButton* toggle;
            const char* file;
        } pages[] = {
            {props->RingPanel, props->RingToggle, "properties-ring"},
            {props->GeneralPanel, props->GeneralToggle, "properties-general"},
            {props->ConnectionPanel, props->ConnectionToggle, "properties-connection"},
            {props->DevicesPanel, props->DevicesToggle, "properties-devices"},
            {props->ServerPanel, props->ServerToggle, "properties-server"},
            {props->AdvPanel, props->AdvToggle, "properties-advanced"},
        };
        for (const auto& page : pages) {
            props->ShowPage(page.panel, page.toggle);
            save(props, QLatin1String(page.file));
        }
        props->hide();
    }
    {
        // The e-mail forwarding section the Advanced page opens, filled in.
        TimeSource time;
        MailOutbox outbox(QDir::tempPath() + QStringLiteral("/nirvo-screenshot-outbox"));
        MailForwarder forwarder({time, outbox, [] { return ForwardSettings(); },
                                 [] { return QString(); }, QDir::tempPath()});
        ForwardForm form({registry, forwarder, {}, {}});
        ForwardSettings shown;
        shown.enabled = true;
        shown.to = {QStringLiteral("kiki@example.com"), QStringLiteral("office@example.com")};
        shown.from = QStringLiteral("nirvo@example.com");
        shown.server = QStringLiteral("mail.example.com");
        shown.user = QStringLiteral("kiki");
        form.showSettings(shown, QStringLiteral("password"));
        form.ResultLbl->setText(QStringLiteral("Sent. The server accepted the mail."));
        save(&form, QStringLiteral("properties-forwarding"));
        form.hide();
    }
    {
        // The registration wizard, both pages, as a new user fills it in.
        TimeSource time;
        TUserForm wizard(UserRegistration::Collaborators{registry, messenger, time,
                                                         [] { return QStringLiteral("127.0.0.1"); },
                                                         nullptr, nullptr});
        wizard.EditNickName->setText(QStringLiteral("kiki"));
        wizard.EditEmail->setText(QStringLiteral("kiki@example.com"));
        wizard.EditPassword->setText(QStringLiteral("secret"));
        wizard.EditRePassword->setText(QStringLiteral("secret"));
        wizard.MaskEditInternetLineAreaCode->setText(QStringLiteral("03"));
        wizard.MaskEditInternetPhoneNumber->setText(QStringLiteral("5550199"));
        save(&wizard, QStringLiteral("user-wizard-page1"));
        wizard.NextBtnClick();
        wizard.EditFirstName->setText(QStringLiteral("Kim"));
        wizard.EditLastName->setText(QStringLiteral("Lee"));
        wizard.CountryBox->setCurrentText(QStringLiteral("United States"));
        wizard.StateBox->setCurrentIndex(0);
        save(&wizard, QStringLiteral("user-wizard-page2"));
        wizard.hide();
    }
    {
        // Help > Check Line with a report made up here, so the picture is the same on every
        // machine: most checks passed, two failed with the commands that fix them.
        const auto pass = [](const char* text) {
            return LineCheck::Item{true, QLatin1String(text), {}};
        };
        const auto fail = [](const char* text, const char* fix) {
            return LineCheck::Item{false, QLatin1String(text), QLatin1String(fix)};
        };
        const QList<LineCheck::Item> items = {
            pass("pppd is installed: /usr/sbin/pppd"),
            pass("pppd is setuid root"),
            pass("you are in the group dip"),
            fail("you are not in the group dialout (not in this login's groups)",
                 "sudo adduser $USER dialout, then log out and in again"),
            pass("the peer file /etc/ppp/peers/provider is readable"),
            pass("phone number: 5551234"),
            pass("modem device: /dev/ttyS1"),
            pass("user: dana"),
            fail("the modem's port /dev/ttyS1 cannot be opened (Permission denied)",
                 "sudo adduser $USER dialout, then log out and in again"),
            pass("Nirvo's pppd peer /etc/ppp/peers/nirvo is installed"),
            pass("a keyring is there to keep the password"),
        };
        const QString report = LineCheck::report(QStringLiteral("provider"), items);
        auto check = std::make_unique<LineCheckWindow>([report] { return report; });
        check->runCheck();
        save(check.get(), QStringLiteral("check-line"));
        check->hide();
        kept.push_back(std::move(check));
    }
    save(client.aboutBox(), QStringLiteral("about-box"));
    save(client.splashForm(), QStringLiteral("please-wait"));
    {
        // The download window a third of the way, then complete; the invitation dialog filled in.
        VersionDownload& download = program.extras().versionDownload();
        TDownloadForm* form = program.extras().downloadForm();
        Q_EMIT download.stateChanged(VersionDownload::State::Downloading);
        Q_EMIT download.gaugeChanged(33);
        save(form, QStringLiteral("download"));
        Q_EMIT download.stateChanged(VersionDownload::State::Complete);
        Q_EMIT download.gaugeChanged(100);
        save(form, QStringLiteral("download-complete"));
        Q_EMIT download.stateChanged(VersionDownload::State::Hidden);
        TEMailForm* invite = program.extras().emailForm();
        invite->show();
        invite->emailEdit()->setText(QStringLiteral("friend@example.org"));
        save(invite, QStringLiteral("invite-a-friend"));
        invite->hide();
    }

    const struct {
        MsgKind kind;
        MsgButtons buttons;
        const char* file;
        const char* caption;
        const char* text;
    } boxes[] = {
        {mkError, mbOK, "msgbox-error", "Configuration File wasn't found!",
         "Configuration File wasn't found.\r\nContact technical support."},
        {mkNotice, mbOK, "msgbox-notice", "Outgoing Call",
         "This service is not available in the version."},
        {mkQuestion, mbOKCancel, "msgbox-question", "Are you sure you want to unregister?",
         "This will erase your Nirvo user information.\r\nYou will have to register again.\r\nAre "
         "you sure you want to unregister?"},
        {mkNewCall, mbOKCancel, "msgbox-newcall", "You have a phone call",
         "Dana Levi is calling.\r\nWill you answer?"},
    };
    for (const auto& b : boxes) {
        std::unique_ptr<TMsgForm> box(
            CreateAppMessage(QLatin1String(b.caption), QLatin1String(b.text), b.kind, b.buttons));
        save(box.get(), QLatin1String(b.file));
        box->hide();
        kept.push_back(std::move(box));
    }

    {
        auto announcement = std::make_unique<TCallForm>();
        announcement->ask(QStringLiteral("You have a new telephone message from 035551234 (Dana "
                                         "Levi). Would you like to hear it now?"),
                          [](int) {});
        save(announcement.get(), QStringLiteral("incoming-call-announcement"));
        announcement->hide();
        kept.push_back(std::move(announcement));
    }

    // The three tray pictures side by side, at the sizes trays use.
    QPixmap sheet(3 * 40 + 8, 40);
    sheet.fill(QColor(60, 60, 60));
    {
        QPainter p(&sheet);
        const char* names[] = {"tray_offline", "tray_online", "tray_newmsg"};
        for (int i = 0; i < 3; ++i)
            p.drawPixmap(4 + i * 40, 4, Artwork::pixmap(QLatin1String(names[i]), QSize(32, 32)));
    }
    sheet.save(OutDir + QStringLiteral("/tray-icons.png"));

    (void)QTest::qWaitFor([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 3000);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        client.connForm()->hide();
        client.aboutBox()->hide();
        client.splashForm()->hide();
        client.SetTrayImage(TClientForm::TrayNewMessage);
        client.show();
        QTest::qWait(1500); // the tray host docks the icon
        if (QScreen* s = QGuiApplication::primaryScreen())
            s->grabWindow(0).save(OutDir + QStringLiteral("/desktop-with-tray.png"));
    }
    if (!stay)
        return 0;
    // Every window the program has made, including any this file does not know by name; the
    // ones made here are kept alive above.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) || qobject_cast<QMainWindow*>(w))
            w->show();
    QTimer::singleShot(500, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return app.exec();
}
