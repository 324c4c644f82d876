#include "shell/forms/TClientForm.h"

#include "core/ActivityLog.h"
#include "core/AppMessage.h"
#include "line/forms/TConnForm.h"
#include "line/sequences/LineSequences.h"
#include "line/state/LineState.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "platform/shell/TaskbarHint.h"
#include "platform/tray/TrayItem.h"
#include "settings/SettingsModel.h"
#include "settings/forms/TPropForm.h"
#include "shell/forms/ShellFiles.h"
#include "shell/forms/TAboutBox.h"
#include "shell/forms/TSplashForm.h"
#include "ui/Artwork.h"
#include "ui/TAnimation.h"
#include "ui/TImageButton.h"
#include "ui/TPicture.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

namespace {
const QColor WindowColour(255, 204, 102);

const char* const TrayNames[] = {"tray_offline", "tray_online", "tray_newmsg"};
// Each tray picture is drawn for these sizes, so that no tray, HiDPI ones included, shows a
// scaled one: hosts and the toolkit take the nearest.
constexpr int TraySizes[] = {16, 22, 24, 32, 48, 64, 128};

QList<QImage> trayPictures(TClientForm::TrayImage image) {
    const QString name = QLatin1String(TrayNames[image]);
    QList<QImage> pictures;
    for (const int size : TraySizes) {
        // 32 pixels is the pictures' own size, 128 their large rendering.
        const QString art = size == 32    ? name
                            : size == 128 ? QStringLiteral("large/") + name
                                          : QStringLiteral("tray%1/%2").arg(size).arg(name);
        pictures.append(Artwork::pixmap(art, QSize(size, size)).toImage());
    }
    return pictures;
}

QIcon trayIconFor(TClientForm::TrayImage image) {
    QIcon icon;
    for (const QImage& picture : trayPictures(image))
        icon.addPixmap(QPixmap::fromImage(picture));
    return icon;
}

// The icon theme's name of a tray picture the installation put in the desktop's shared icons,
// empty where there is none (a program run from its build folder): a host would show a missing
// icon for a name it cannot find. Looked up as hosts do, in the data folders' hicolor theme.
QString trayThemeName(TClientForm::TrayImage image) {
    const QString name = QStringLiteral("com.example.nirvo-") +
                         QString::fromLatin1(TrayNames[image]).replace(u'_', u'-');
    const QString file = QStringLiteral("icons/hicolor/scalable/status/%1.svg").arg(name);
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation, file).isEmpty() ? QString()
                                                                                       : name;
}
} // namespace

TClientForm::TClientForm(Registry& registry, AppMessenger& messenger, Shell& shell,
                         SettingsModel& settings, LineState& line, QWidget* parent)
    : QMainWindow(parent), Reg(registry), Messenger(messenger), Desktop(shell), Settings(settings),
      Line(line) {
    EndProcess = [](int code) { std::_Exit(code); };
    TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    setObjectName(QStringLiteral("ClientForm"));
    setWindowTitle(QStringLiteral("Nirvo"));
    KeepOutOfTaskbar(this, [this] { return trayShown(); });
    setProperty("helpContext", HelpContext);
    resize(448, 342);
    setMinimumSize(300, 150);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, WindowColour);
    setPalette(pal);

    // The popups and the tray's menu are there from the start (the tray shows at once); the main
    // menu comes with the window's inside.
    buildPopups();
    buildTray();

    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, &TClientForm::ContextHelp);

    // Connected from the start: the server may report itself up while start-up still shows a box.
    connect(&Line, &LineState::serverUpChanged, this,
            [this](bool up) { SetTrayImage(up ? TrayOnline : TrayOffline); });
    // The tray item's tooltip says whether the server answers.
    connect(&Line, &LineState::serverUpChanged, this, &TClientForm::updateTrayItem);
    connect(&Settings, &SettingsModel::settingsChanged, this, &TClientForm::applyOntop);
}

TClientForm::~TClientForm() = default;

void TClientForm::BuildBody() {
    // A start shows only the connection dialog: the window's menus and inside are made once the
    // dialog is on the screen, or when something needs them first.
    if (Splitter)
        return;
    buildMenus();
    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* strip = new QWidget(central);
    strip->setObjectName(QStringLiteral("ToolbarStrip"));
    buildToolbar(strip);
    column->addWidget(strip);

    Splitter = new QSplitter(Qt::Horizontal, central);
    Splitter->setObjectName(QStringLiteral("Splitter1"));
    // Empty places for the folder tree and the two lists, which the services' views take.
    Tree = new QWidget;
    styleView(Tree, "TreeView", TreeHelpContext);
    Splitter->addWidget(Tree);
    ListPages = new QStackedWidget;
    ListPages->setObjectName(QStringLiteral("ListPages"));
    MsgList = new QWidget;
    styleView(MsgList, "ListView", ListHelpContext);
    PhoneList = new QWidget;
    styleView(PhoneList, "PhoneListView", ListHelpContext);
    ListPages->addWidget(MsgList);
    ListPages->addWidget(PhoneList);
    Splitter->addWidget(ListPages);
    Splitter->setStretchFactor(1, 1);
    Splitter->setSizes({140, 300});
    column->addWidget(Splitter, 1);

    auto* bottom = new TPicture(QStringLiteral("BottomImage"), QStringLiteral("strip"), central);
    bottom->setFixedHeight(40);
    bottom->setMinimumWidth(1);
    auto* bottomRow = new QHBoxLayout(bottom);
    bottomRow->setContentsMargins(8, 0, 8, 0);
    ReminderLabel = new QLabel(
        QStringLiteral("Remember to check your dial tone after you exit Nirvo."), bottom);
    ReminderLabel->setObjectName(QStringLiteral("ReminderLabel"));
    QFont reminderFont(QStringLiteral("Verdana"));
    reminderFont.setPointSize(8);
    reminderFont.setBold(true);
    ReminderLabel->setFont(reminderFont);
    QPalette yellow = ReminderLabel->palette();
    yellow.setColor(QPalette::WindowText, QColor(255, 255, 0));
    ReminderLabel->setPalette(yellow);
    bottomRow->addWidget(ReminderLabel);
    column->addWidget(bottom);
    setCentralWidget(central);
    attachPopup(Tree, FolderPopup);
    attachPopup(MsgList, MsgPopup);
    attachPopup(PhoneList, PhonePopup);
}

// ---------------------------------------------------------------------------------------------
// Building the commands

QAction* TClientForm::addItem(QMenu* menu, const char* name, const QString& text,
                              std::optional<Command> command, bool enabled,
                              void (TClientForm::*handler)(), const QKeySequence& shortcut) {
    QAction* action = menu->addAction(text);
    action->setObjectName(QLatin1String(name));
    action->setEnabled(enabled);
    if (!shortcut.isEmpty())
        action->setShortcut(shortcut);
    if (handler)
        connect(action, &QAction::triggered, this, handler);
    if (command)
        Commands.add(*command, action);
    return action;
}

TImageButton* TClientForm::addToolButton(const char* name, const char* art, const QString& tip,
                                         std::optional<Command> command, bool enabled,
                                         void (TClientForm::*handler)()) {
    auto* button = new TImageButton(QLatin1String(name), QLatin1String(art), QSize(32, 32));
    // Reached with Tab like any other button, so the keyboard alone can use the toolbar.
    button->setFocusPolicy(Qt::TabFocus);
    button->setToolTip(tip);
    button->setText(tip);
    button->setEnabled(enabled);
    if (handler)
        connect(button, &QAbstractButton::clicked, this, handler);
    if (command)
        Commands.add(*command, button);
    return button;
}

void TClientForm::buildToolbar(QWidget* strip) {
    strip->setAutoFillBackground(true);
    QPalette pal = strip->palette();
    pal.setColor(QPalette::Window, QColor(232, 166, 60));
    strip->setPalette(pal);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(3);
    ToolAnim = new TAnimation(QStringLiteral("Animate1"), strip);
    ToolAnim->setFixedSize(64, 32);
    row->addWidget(ToolAnim);
    // Handlers of later features connect to these buttons' clicked signals.
    row->addWidget(
        addToolButton("TbPlay", "tb_play", QStringLiteral("Play"), Command::Play, false));
    row->addWidget(
        addToolButton("TbStop", "tb_stop", QStringLiteral("Stop"), Command::Stop, false));
    row->addWidget(
        addToolButton("TbDelete", "tb_delete", QStringLiteral("Delete"), Command::Delete, false));
    row->addWidget(addToolButton("UpdateTb", "tb_update", QStringLiteral("Edit Entry"),
                                 Command::EditEntry, false));
    row->addWidget(addToolButton("TbDetails", "tb_details", QStringLiteral("Details"),
                                 Command::Details, true));
    row->addWidget(addToolButton("TbNew", "tb_new", QStringLiteral("New"), Command::NewToolbar,
                                 true, &TClientForm::TbNewClick));
    row->addWidget(addToolButton("TbHelp", "tb_help", QStringLiteral("Help"), std::nullopt, true,
                                 &TClientForm::TbHelpClick));
    auto* rest = new TPicture(QStringLiteral("ToolbarImage"), QStringLiteral("strip"), strip);
    rest->setMinimumWidth(1);
    rest->setFixedHeight(32);
    row->addWidget(rest, 1);
}

void TClientForm::buildMenus() {
    QMenu* file = addTopMenu(QStringLiteral("&File"));
    file->setObjectName(QStringLiteral("File1"));
    QMenu* newMenu = file->addMenu(QStringLiteral("&New"));
    newMenu->setObjectName(QStringLiteral("New1"));
    MenuFolder =
        addItem(newMenu, "MenuFolder", QStringLiteral("&Folder..."), Command::NewFolder, true);
    PhonebookEntryMb = addItem(newMenu, "PhonebookEntryMb", QStringLiteral("&Phonebook Entry..."),
                               Command::NewPhonebookEntry, true);
    addItem(file, "MenuRename", QStringLiteral("&Rename Folder..."), Command::RenameFolder, true);
    addItem(file, "MenuMoveFolder", QStringLiteral("Move To Folder..."), Command::MoveMessage,
            false);
    file->addSeparator();
    addItem(file, "MenuConnect", QStringLiteral("&Connect"), Command::Connect, true,
            &TClientForm::MenuConnectClick);
    addItem(file, "Menudisconnect", QStringLiteral("&Disconnect"), Command::Disconnect, false,
            &TClientForm::MenudisconnectClick);
    file->addSeparator();
    addItem(file, "MenuDivert", QStringLiteral("Di&vert Calls"), Command::DivertCalls, true,
            &TClientForm::MenuDivertClick);
    addItem(file, "MenuUndivert", QStringLiteral("&Undivert Calls"), Command::UndivertCalls, false,
            &TClientForm::MenuUndivertClick);
    file->addSeparator();
    addItem(file, "Exit1", QStringLiteral("E&xit"), std::nullopt, true, &TClientForm::Exit1Click);

    QMenu* edit = addTopMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("Edit1"));
    addItem(edit, "Cut1", QStringLiteral("Cu&t"), Command::Cut, false, nullptr,
            QKeySequence(Qt::CTRL | Qt::Key_X));
    addItem(edit, "Copy1", QStringLiteral("&Copy"), Command::Copy, false, nullptr,
            QKeySequence(Qt::CTRL | Qt::Key_C));
    addItem(edit, "Paste1", QStringLiteral("&Paste"), Command::Paste, false, nullptr,
            QKeySequence(Qt::CTRL | Qt::Key_V));
    edit->addSeparator();
    addItem(edit, "MbSelectAll", QStringLiteral("&Select All"), Command::SelectAll, true, nullptr,
            QKeySequence(Qt::CTRL | Qt::Key_A));
    addItem(edit, "MbDelete", QStringLiteral("&Delete"), Command::Delete, false, nullptr,
            QKeySequence(Qt::Key_Delete));

    QMenu* message = addTopMenu(QStringLiteral("&Message"));
    message->setObjectName(QStringLiteral("Message1"));
    addMessageItems(message, "Mb");

    QMenu* call = addTopMenu(QStringLiteral("&Call"));
    call->setObjectName(QStringLiteral("Call1"));
    addItem(call, "OutgoingCall1", QStringLiteral("&Outgoing Call"), std::nullopt, true,
            &TClientForm::OutgoingCall1Click);

    QMenu* setup = addTopMenu(QStringLiteral("&Setup"));
    setup->setObjectName(QStringLiteral("Setup1"));
    addItem(setup, "Properties", QStringLiteral("&Properties..."), std::nullopt, true,
            &TClientForm::PropertiesClick, QKeySequence(Qt::CTRL | Qt::Key_P));
    addItem(setup, "MbUserDetails", QStringLiteral("&User Details..."), std::nullopt, true,
            &TClientForm::MbUserDetailsClick);
    MenuUnRegister = addItem(setup, "MenuUnRegister", QStringLiteral("U&nregister"), std::nullopt,
                             true, &TClientForm::MenuUnRegisterClick);
    // Only a registered user has anything to unregister; registering happens while the program
    // runs, so it is asked each time the menu opens.
    const auto offerUnregister = [this] {
        MenuUnRegister->setEnabled(Reg.keyExists(QStringLiteral("Software\\Nirvo\\User")));
    };
    offerUnregister();
    connect(setup, &QMenu::aboutToShow, this, offerUnregister);

    QMenu* view = addTopMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("View1"));
    QMenu* sortMessages = view->addMenu(QStringLiteral("Sort Messages By"));
    sortMessages->setObjectName(QStringLiteral("SortMessagesBy1"));
    addItem(sortMessages, "Date1", QStringLiteral("&Date"), Command::SortByDate, true);
    addItem(sortMessages, "PhoneNumber1", QStringLiteral("&Phone Number"), Command::SortByNumber,
            true);
    addItem(sortMessages, "Name1", QStringLiteral("&Name"), Command::SortByName, true);
    QMenu* sortPhonebook = view->addMenu(QStringLiteral("Sort Phonebook By"));
    sortPhonebook->setObjectName(QStringLiteral("SortPhonebookBy1"));
    addItem(sortPhonebook, "FirstName1", QStringLiteral("&First Name"), Command::SortByFirstName,
            true);
    addItem(sortPhonebook, "LastName1", QStringLiteral("&Last Name"), Command::SortByLastName,
            true);
    addItem(sortPhonebook, "HomeNumber1", QStringLiteral("&Home Number"), Command::SortByHomeNumber,
            true);
    addItem(sortPhonebook, "EMail1", QStringLiteral("&E-Mail"), Command::SortByEMail, true);

    QMenu* help = addTopMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("Help1"));
    addItem(help, "MenuNirvoHelp", QStringLiteral("&Contents"), std::nullopt, true,
            &TClientForm::MenuNirvoHelpClick);
    addItem(help, "SendE1", QStringLiteral("&Invite a Friend"), std::nullopt, true,
            &TClientForm::SendE1Click);
    addItem(help, "MenuCheckLine", QStringLiteral("Check &Line..."), std::nullopt, true,
            &TClientForm::MenuCheckLineClick);
    help->addSeparator();
    addItem(help, "MenuAbout", QStringLiteral("&About"), std::nullopt, true,
            &TClientForm::MenuAboutClick);
}

QMenu* TClientForm::addTopMenu(const QString& title) {
    auto* menu = new QMenu(title, this);
    TopMenus.append(menu);
    return menu;
}

void TClientForm::attachMenuBar() {
    // A menu bar costs the start-up an image plugin scan for its overflow button; the window is
    // hidden until the user or the server brings it up, so the bar is made then.
    if (TopMenus.isEmpty())
        return;
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    bar->setAccessibleName(QStringLiteral("Main Menu"));
    for (QMenu* menu : std::as_const(TopMenus))
        bar->addMenu(menu);
    TopMenus.clear();
}

void TClientForm::buildPopups() {
    FolderPopup = new QMenu(this);
    FolderPopup->setObjectName(QStringLiteral("FolderPopup"));
    addItem(FolderPopup, "NewFolderPb", QStringLiteral("&New Folder..."), Command::NewFolder,
            false);
    addItem(FolderPopup, "RenameFolderPb", QStringLiteral("&Rename Folder..."),
            Command::RenameFolder, false);
    addItem(FolderPopup, "DeleteFolderPb", QStringLiteral("&Delete Folder"), Command::DeleteFolder,
            false);

    MsgPopup = new QMenu(this);
    MsgPopup->setObjectName(QStringLiteral("MsgPopup"));
    addItem(MsgPopup, "PlayPb", QStringLiteral("&Play"), Command::Play, false);
    addItem(MsgPopup, "StopPb", QStringLiteral("&Stop"), Command::Stop, false);
    MsgPopup->addSeparator();
    addItem(MsgPopup, "MovePb", QStringLiteral("Move..."), Command::MoveMessage, false);
    addItem(MsgPopup, "MsgDeletePb", QStringLiteral("&Delete"), Command::Delete, false);
    addItem(MsgPopup, "PbAddToPhonebook", QStringLiteral("&Add To Phonebook..."),
            Command::AddToPhonebook, false);
    addItem(MsgPopup, "DetailsPb", QStringLiteral("D&etails..."), Command::Details, false);
    MsgPopup->addSeparator();
    addMessageItems(MsgPopup, "Pb");

    PhonePopup = new QMenu(this);
    PhonePopup->setObjectName(QStringLiteral("PhonePopup"));
    addItem(PhonePopup, "PhoneNewPb", QStringLiteral("New..."), Command::NewPhonebookEntry, true);
    addItem(PhonePopup, "PhoneUpdatePb", QStringLiteral("Edit..."), Command::EditEntry, false);
    addItem(PhonePopup, "PhoneDeletePb", QStringLiteral("Delete..."), Command::DeleteEntry, false);
}

void TClientForm::addMessageItems(QMenu* menu, const QByteArray& kind) {
    // The same items in the Message menu ("MbSaveAs") and the list's popup ("PbSaveAs").
    const auto name = [&kind](const char* what) { return QByteArray(kind + what); };
    addItem(menu, name("SaveAs").constData(), QStringLiteral("Save &As..."), Command::SaveAs, false,
            nullptr, kind == "Mb" ? QKeySequence(Qt::CTRL | Qt::Key_S) : QKeySequence());
    addItem(menu, name("CopyNumber").constData(), QStringLiteral("Copy &Number"),
            Command::CopyNumber, false);
    addItem(menu, name("MarkRead").constData(), QStringLiteral("Mark as &Read"), Command::MarkRead,
            false);
    addItem(menu, name("MarkUnread").constData(), QStringLiteral("Mark as &Unread"),
            Command::MarkUnread, false);
    menu->addSeparator();
    addItem(menu, name("CallBack").constData(), QStringLiteral("Call &Back"), Command::CallBack,
            false);
    addItem(menu, name("ForwardMail").constData(), QStringLiteral("&Forward by E-Mail..."),
            Command::ForwardByEMail, false);
}

void TClientForm::attachPopup(QWidget* view, QMenu* popup) {
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    // One popup per view: a view that brings a popup of its own gives way to the window's, whose
    // items are the commands' copies and switch with them.
    disconnect(view, &QWidget::customContextMenuRequested, nullptr, nullptr);
    connect(view, &QWidget::customContextMenuRequested, popup,
            [view, popup](const QPoint& at) { popup->popup(view->mapToGlobal(at)); });
}

void TClientForm::buildTray() {
    TrayPopUp = new QMenu(this);
    TrayPopUp->setObjectName(QStringLiteral("TrayPopUp"));
    // Its items reach the services, which a start opened from the tray at once may not have yet.
    connect(TrayPopUp, &QMenu::aboutToShow, this, [this] {
        if (CompleteStart)
            CompleteStart();
    });
    // What a click on the icon does, for hosts that show only the menu on a click.
    QAction* open = addItem(TrayPopUp, "openNirvo", QStringLiteral("&Open Nirvo"), std::nullopt,
                            true, &TClientForm::TrayiconDblClick);
    TrayPopUp->setDefaultAction(open);
    TrayPopUp->addSeparator();
    addItem(TrayPopUp, "ConnectPb", QStringLiteral("&Connect"), Command::Connect, true,
            &TClientForm::MenuConnectClick);
    // Enabled as the main menu's twin: offline there is nothing to disconnect.
    addItem(TrayPopUp, "DisconnectPb", QStringLiteral("&Disconnect"), Command::Disconnect, false,
            &TClientForm::MenudisconnectClick);
    TrayPopUp->addSeparator();
    addItem(TrayPopUp, "HelpPb", QStringLiteral("&Help"), std::nullopt, true,
            &TClientForm::MenuNirvoHelpClick);
    addItem(TrayPopUp, "TrayMenuAbout", QStringLiteral("&About"), std::nullopt, true,
            &TClientForm::MenuAboutClick);
    TrayPopUp->addSeparator();
    addItem(TrayPopUp, "ExitPb", QStringLiteral("E&xit"), std::nullopt, true,
            &TClientForm::Exit1Click);
}

void TClientForm::makeTrayIcon() {
    // Made only once no StatusNotifierItem watcher has the tray item: the toolkit chooses how it
    // shows its icon when the first one is made and keeps to it, and it must choose XEmbed, or
    // it would put a second icon beside the item.
    Trayicon = new QSystemTrayIcon(this);
    Trayicon->setObjectName(QStringLiteral("Trayicon"));
    Trayicon->setToolTip(TrayHint);
    Trayicon->setContextMenu(TrayPopUp);
    Trayicon->setIcon(trayIconFor(CurrentTrayImage));
    connect(Trayicon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A StatusNotifierItem host sends a single click (Activate) and never a double
                // click; XEmbed trays send both. Any activation brings the window, as the
                // double click always did; the context click keeps the popup menu.
                if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger ||
                    reason == QSystemTrayIcon::MiddleClick)
                    TrayiconDblClick();
            });
}

void TClientForm::ComeForward() {
    if (Line.ServerUp() || isVisible()) {
        TrayiconDblClick();
        return;
    }
    if (!ConnForm)
        return;
    if (ConnForm->isMinimized())
        ConnForm->setWindowState(ConnForm->windowState() & ~Qt::WindowMinimized);
    ConnForm->show();
    ConnForm->raise();
    ConnForm->activateWindow();
}

void TClientForm::TrayHostAppeared() {
    if (!Trayicon || !Trayicon->isVisible())
        return;
    // The toolkit's icon looks for the XEmbed tray when it is made, so a new icon is made to
    // reach the tray that has just come up.
    delete Trayicon;
    makeTrayIcon();
    Trayicon->show();
}

// ---------------------------------------------------------------------------------------------
// The tray item

void TClientForm::setTrayItem(TrayItem* item) {
    Item = item;
    if (!Item)
        return;
    connect(Item, &TrayItem::shownChanged, this, &TClientForm::trayItemShownChanged);
    connect(Item, &TrayItem::activated, this, &TClientForm::TrayiconDblClick);
    connect(Item, &TrayItem::menuTriggered, this, &TClientForm::trayMenuTriggered);
    connect(Item, &TrayItem::menuAboutToShow, this, [this] {
        if (CompleteStart)
            CompleteStart();
    });
    connect(Item, &TrayItem::contextMenuRequested, this, [this](const QPoint& at) {
        if (CompleteStart)
            CompleteStart();
        TrayPopUp->popup(at);
    });
    // The item's menu is the tray popup's items, switched with them.
    TrayMenuActions.clear();
    for (QAction* action : TrayPopUp->actions()) {
        TrayMenuActions.append(action);
        connect(action, &QAction::changed, this, &TClientForm::syncTrayMenu);
    }
    Item->setAttentionIcon({trayThemeName(TrayNewMessage), trayPictures(TrayNewMessage)});
    syncTrayMenu();
    updateTrayItem();
}

bool TClientForm::trayShown() const {
    if (Item && Item->isShown())
        return true;
    return Trayicon && Trayicon->isVisible() && TrayAvailable();
}

void TClientForm::showTray() {
    TrayWanted = true;
    if (Item) {
        Item->setWanted(true);
        if (Item->isShown())
            return;
    }
    showToolkitIcon();
}

void TClientForm::hideTray() {
    TrayWanted = false;
    if (Item)
        Item->setWanted(false);
    if (Trayicon)
        Trayicon->hide();
}

void TClientForm::showToolkitIcon() {
    if (!Trayicon)
        makeTrayIcon();
    Trayicon->show();
}

void TClientForm::trayItemShownChanged(bool shown) {
    if (!TrayWanted)
        return;
    if (shown) {
        if (Trayicon)
            Trayicon->hide();
        return;
    }
    // The panel has gone: an XEmbed tray may still show the toolkit's icon. Without any tray a
    // window hidden in it could not be reached any more, so it comes back.
    showToolkitIcon();
    if (!trayShown())
        comeBackFromTray();
}

void TClientForm::TrayHostGone() {
    if (TrayWanted && !(Item && Item->isShown()))
        comeBackFromTray();
}

void TClientForm::comeBackFromTray() {
    // Only a window that lives in the tray; the connection dialog on the screen is reachable.
    const bool dialogShown = ConnForm && ConnForm->isVisible();
    if ((isHidden() || isMinimized()) && !dialogShown)
        TrayiconDblClick();
}

void TClientForm::updateTrayItem() {
    if (!Item)
        return;
    if (ItemImage != CurrentTrayImage) {
        ItemImage = CurrentTrayImage;
        Item->setIcon({trayThemeName(CurrentTrayImage), trayPictures(CurrentTrayImage)});
    }
    // A new message waits until one is played (or the server's state sets another picture).
    Item->setStatus(CurrentTrayImage == TrayNewMessage ? TrayItem::Status::NeedsAttention
                                                       : TrayItem::Status::Active);
    QString text;
    if (NewMessages == 1)
        text = QStringLiteral("1 new message");
    else if (NewMessages > 1)
        text = QStringLiteral("%1 new messages").arg(NewMessages);
    if (NewMessages > 0 && !LatestCaller.isEmpty())
        text += QStringLiteral("\nLatest from %1").arg(LatestCaller);
    Item->setToolTip(Line.ServerUp() ? QStringLiteral("Nirvo (online)")
                                     : QStringLiteral("Nirvo (offline)"),
                     text);
}

void TClientForm::syncTrayMenu() {
    if (!Item)
        return;
    QList<TrayItem::MenuEntry> entries;
    for (QAction* action : std::as_const(TrayMenuActions))
        entries.append(
            {action->text(), action->isEnabled() && action->isVisible(), action->isSeparator()});
    Item->setMenu(entries);
}

void TClientForm::trayMenuTriggered(int index) {
    QAction* action = TrayMenuActions.value(index);
    if (!action || !action->isEnabled() || action->isSeparator())
        return;
    // The popup's items reach the services, which a start may not have made yet.
    if (CompleteStart)
        CompleteStart();
    action->trigger();
}

// ---------------------------------------------------------------------------------------------
// Start-up

TClientForm::StartResult TClientForm::FormCreate(ActivityLog& log, const QString& programDir) {
    // The random ring draws from QRandomGenerator, which seeds itself.
    QString error;
    if (!log.open(QStringLiteral("dat/log.txt"), &error)) {
        Messenger.ShowAppMessage(
            QStringLiteral("File error"),
            QStringLiteral("Cannot create the activity log dat/log.txt in %1:\r\n%2\r\nNirvo "
                           "cannot run without its dat folder. Please reinstall Nirvo.")
                .arg(QDir::toNativeSeparators(QDir::currentPath()), error),
            mkError, mbOK);
        return StartResult::LogFailed;
    }
    InstallActivityLog(&log);
    WriteLog(QStringLiteral("Client started."));

    ConnForm = new TConnForm(this);
    KeepOutOfTaskbar(ConnForm, [this] { return trayShown(); });
    // The entries are the properties dialog's, read each time the dialog is shown.
    // An open dialog's choice counts before it is saved; without the dialog the stored one does.
    ConnForm->connectionEntries = [this] {
        return PropForm ? PropForm->connectionEntries() : Settings.connectionList();
    };
    ConnForm->connectionIndex = [this] {
        return PropForm ? PropForm->connectionIndex() : Settings.connectionIndex();
    };
    Sequences = &MakeLine(*ConnForm);
    ConnForm->attach(*Sequences);
    connect(Sequences, &LineSequences::exitAfterDisconnect, this, &TClientForm::EndAfterExit);
    connect(ConnForm, &TConnForm::serverPropertiesWanted, this,
            [this] { propForm()->ShowServerPage(); });
    connect(ConnForm, &TConnForm::mainWindowWanted, this, &TClientForm::TrayiconDblClick);
    connect(ConnForm, &TConnForm::propertiesWanted, this, &TClientForm::PropertiesClick);
    connect(ConnForm, &TConnForm::helpWanted, this, &TClientForm::OpenHelp);
    // F1 in the dialog opens its help page, as its Help button does.
    auto* connHelp = new QShortcut(QKeySequence(Qt::Key_F1), ConnForm);
    connect(connHelp, &QShortcut::activated, ConnForm->HelpBtn, &QAbstractButton::click);

    if (!Settings.LoadSettings()) {
        EndProcess(1);
        return StartResult::Ended;
    }

    NoticeBusy = false;
    showTray();

    QString failed;
    if (!ShellFiles::CreateDataFolders(programDir, &failed))
        WriteLog(QStringLiteral("Cannot create folder ") + failed);

    if (Settings.settings().Ontop)
        setWindowFlag(Qt::WindowStaysOnTopHint, true);

    ConnForm->show();
    return StartResult::Ready;
}

void TClientForm::LoadViews() {
    BuildBody();
    // The folder tree comes from dat/treeview.txt (or its default), then the Inbox is selected.
    if (LoadFolderTree)
        LoadFolderTree(*this);
    if (LoadPhonebook)
        LoadPhonebook(*this);
}

TPropForm* TClientForm::propForm() {
    if (!PropForm) {
        PropForm = new TPropForm(Settings, Messenger, this);
        PropForm->setRingPlayer(RingPlayer);
        PropForm->ShowForwarding = [this](QWidget* parent) {
            if (ShowForwarding)
                ShowForwarding(parent);
        };
        connect(PropForm, &TPropForm::helpWanted, this, &TClientForm::OpenHelp);
    }
    return PropForm;
}

TAboutBox* TClientForm::aboutBox() {
    if (!AboutBox)
        AboutBox = new TAboutBox(Desktop, this);
    return AboutBox;
}

TSplashForm* TClientForm::splashForm() {
    if (!SplashForm) {
        SplashForm = new TSplashForm(this);
        SplashForm->SetUpPleaseWait();
    }
    return SplashForm;
}

void TClientForm::setRingPlayer(SoundPlayer* player) {
    RingPlayer = player;
    if (PropForm)
        PropForm->setRingPlayer(player);
}

// ---------------------------------------------------------------------------------------------
// Commands

void TClientForm::setCommandEnabled(Command command, bool enabled) {
    Commands.setEnabled(command, enabled);
}

bool TClientForm::isCommandEnabled(Command command) const {
    return Commands.isEnabled(command);
}

void TClientForm::Exit1Click() {
    close();
}

void TClientForm::MenuConnectClick() {
    // Hiding first makes the window manager bring the dialog to the front when it reappears.
    ConnForm->hide();
    ConnForm->show();
}

void TClientForm::MenudisconnectClick() {
    ConnForm->ConfirmDisconnect(QStringLiteral("Disconnect Nirvo and Internet connection?"));
}

void TClientForm::MenuDivertClick() {
    Sequences->DivertMenu();
}

void TClientForm::MenuUndivertClick() {
    Sequences->UndivertMenu();
}

void TClientForm::OutgoingCall1Click() {
    Messenger.ShowAppMessage(QStringLiteral("Outgoing Call"),
                             QStringLiteral("This service is not available in the version."),
                             mkNotice, mbOK);
}

void TClientForm::PropertiesClick() {
    TPropForm* props = propForm();
    props->show();
    props->raise();
    props->activateWindow();
}

void TClientForm::MenuAboutClick() {
    TAboutBox* about = aboutBox();
    about->show();
    about->raise();
}

void TClientForm::TbNewClick() {
    if (phoneListShown())
        PhonebookEntryMb->trigger();
    else
        MenuFolder->trigger();
}

void TClientForm::OpenHelp(int context) {
    Desktop.openUrl(
        ShellFiles::HelpUrl(QDir::current().absoluteFilePath(QStringLiteral("dat/help")), context));
}

void TClientForm::ContextHelp() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        const QVariant context = w->property("helpContext");
        if (context.isValid()) {
            OpenHelp(context.toInt());
            return;
        }
    }
    OpenHelp(HelpContext);
}

void TClientForm::MenuUnRegisterClick() {
    if (Messenger.ShowAppMessage(QStringLiteral("Are you sure you want to unregister?"),
                                 QStringLiteral("This will erase your Nirvo user information.\r\n"
                                                "You will have to register again.\r\n"
                                                "Are you sure you want to unregister?"),
                                 mkQuestion, mbOKCancel) != mrOK)
        return;
    // The Application key stays, so the id of the last message survives a new registration.
    for (const char* key : {"Follow", "User", "Properties", "Comport"})
        Reg.deleteKey(QStringLiteral("Software\\Nirvo\\") + QLatin1String(key));
    Messenger.ShowAppMessage(QStringLiteral("Nirvo shutdown"),
                             QStringLiteral("Nirvo will now Exit.\r\nconnect the internet, Run "
                                            "Nirvo again and re-register."),
                             mkNotice, mbOK);
    if (!ConnForm->DisconnectAll())
        return;
    hideTray();
    EndProcess(0);
}

bool TClientForm::ConfirmExit() {
    setEnabled(false);
    // During a dial that has to end first, the line runs the disconnect later and then asks for
    // the end through exitAfterDisconnect.
    if (!Sequences->ConfirmDisconnect(Sequences->ExitQuestion(), LineSequences::Then::Exit)) {
        setEnabled(true);
        return false;
    }
    EndAfterExit();
    return true;
}

void TClientForm::EndAfterExit() {
    if (Settings.settings().Remove)
        ShellFiles::DeleteFilesIn(QStringLiteral("dat/calls/deleted items"));
    hideTray();
    EndProcess(0);
}

// ---------------------------------------------------------------------------------------------
// Window events

// The saved choice takes effect at once; changing the flag hides a shown window, so it comes
// back as it was.
void TClientForm::applyOntop() {
    const bool ontop = Settings.settings().Ontop;
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == ontop)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, ontop);
    if (shown)
        show();
}

void TClientForm::closeEvent(QCloseEvent* event) {
    if (ConfirmExit())
        event->accept();
    else
        event->ignore();
}

namespace {
// The width a list view needs to show every column but the last whole, and some of the last
// when it takes up the rest of the row (the message list's Name).
int neededListWidth(QWidget* view) {
    auto* tree = qobject_cast<QTreeView*>(view);
    if (!tree)
        return 0;
    QHeaderView* header = tree->header();
    int last = -1;
    for (int i = 0; i < header->count(); ++i)
        if (!header->isSectionHidden(header->logicalIndex(i)))
            last = i;
    int width = 0;
    for (int i = 0; i < last; ++i)
        if (const int logical = header->logicalIndex(i); !header->isSectionHidden(logical))
            width += header->sectionSize(logical);
    if (last >= 0 && header->stretchLastSection())
        width += qMax(header->sectionSizeHint(header->logicalIndex(last)), 100);
    return width + 2 * tree->frameWidth() + tree->verticalScrollBar()->sizeHint().width();
}
} // namespace

void TClientForm::widenForLists() {
    // The stated size cuts the message list's Name and the phonebook's E-Mail column with the
    // fonts of a Linux desktop: the first showing makes the window as wide as they need, within
    // the screen.
    const QList<int> panes = Splitter->sizes();
    const int listRoom = width() - (panes.isEmpty() ? 0 : panes.first()) - Splitter->handleWidth();
    const int needed = qMax(neededListWidth(MsgList), neededListWidth(PhoneList));
    if (needed <= listRoom)
        return;
    int wanted = width() + needed - listRoom;
    if (const QScreen* screen = this->screen())
        wanted = qMin(wanted, screen->availableGeometry().width() * 9 / 10);
    if (wanted > width())
        resize(wanted, height());
}

void TClientForm::showEvent(QShowEvent* event) {
    if (CompleteStart)
        CompleteStart();
    BuildBody();
    attachMenuBar();
    if (!Widened) {
        Widened = true;
        widenForLists();
    }
    QMainWindow::showEvent(event);
    // Built from its parts every time, so showing the window again never adds a second ".".
    ReminderLabel->setToolTip(ShellFiles::ReminderHint(Settings.settings().Follow_Me_Hangup));
}

void TClientForm::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && trayShown()) {
        // Minimised, the window lives on in the tray only. It stays minimised while hidden: on
        // X11 clearing the state maps the window again, which would leave a never-painted window
        // on screen. It comes back in its normal state when it is brought back.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
    }
}

void TClientForm::TrayiconDblClick() {
    if (isHidden())
        show();
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    // Bringing a window forward is the window manager's call; raising and activating asks it.
    raise();
    activateWindow();
}

void TClientForm::SetTrayHint(const QString& hint, int newMessages, const QString& latestCaller) {
    TrayHint = hint;
    NewMessages = newMessages;
    LatestCaller = latestCaller;
    if (Trayicon)
        Trayicon->setToolTip(hint);
    updateTrayItem();
}

void TClientForm::SetTrayImage(TrayImage image) {
    CurrentTrayImage = image;
    if (Trayicon)
        Trayicon->setIcon(trayIconFor(image));
    updateTrayItem();
}

// ---------------------------------------------------------------------------------------------
// Views

void TClientForm::styleView(QWidget* view, const char* name, int helpContext) {
    view->setObjectName(QLatin1String(name));
    view->setProperty("helpContext", helpContext);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Base, WindowColour);
    pal.setColor(QPalette::Window, WindowColour);
    view->setPalette(pal);
}

void TClientForm::replaceView(QWidget*& slot, QWidget* view, const char* name, int helpContext,
                              QMenu* popup) {
    BuildBody();
    if (!view || view == slot)
        return;
    styleView(view, name, helpContext);
    attachPopup(view, popup);
    QWidget* old = slot;
    if (old == Tree) {
        Splitter->replaceWidget(Splitter->indexOf(old), view);
    } else {
        const int index = ListPages->indexOf(old);
        const bool current = ListPages->currentWidget() == old;
        ListPages->insertWidget(index, view);
        ListPages->removeWidget(old);
        if (current)
            ListPages->setCurrentWidget(view);
    }
    slot = view;
    // Gone from the window's names at once, so look-ups by name find the new view.
    old->setObjectName(QString());
    old->deleteLater();
}

void TClientForm::setTreeView(QWidget* view) {
    replaceView(Tree, view, "TreeView", TreeHelpContext, FolderPopup);
}

void TClientForm::setListView(QWidget* view) {
    replaceView(MsgList, view, "ListView", ListHelpContext, MsgPopup);
}

void TClientForm::setPhoneListView(QWidget* view) {
    replaceView(PhoneList, view, "PhoneListView", ListHelpContext, PhonePopup);
}

void TClientForm::showMessageList() {
    BuildBody();
    ListPages->setCurrentWidget(MsgList);
}

void TClientForm::showPhoneList() {
    BuildBody();
    ListPages->setCurrentWidget(PhoneList);
}

void TClientForm::setPlayerControls(QWidget* bar, QMenu* menu) {
    BuildBody();
    auto* column = static_cast<QVBoxLayout*>(centralWidget()->layout());
    column->insertWidget(column->indexOf(Splitter) + 1, bar);
    menu->setParent(this, menu->windowFlags());
    // Before Help, whether or not the menu bar has been made yet.
    const auto isHelp = [](const QMenu* m) { return m->objectName() == QLatin1String("Help1"); };
    if (!TopMenus.isEmpty()) {
        const auto help = std::find_if(TopMenus.begin(), TopMenus.end(), isHelp);
        TopMenus.insert(help, menu);
        return;
    }
    QAction* before = nullptr;
    for (QAction* item : menuBar()->actions())
        if (item->menu() && isHelp(item->menu()))
            before = item;
    menuBar()->insertMenu(before, menu);
}

bool TClientForm::phoneListShown() const {
    return ListPages && ListPages->currentWidget() == PhoneList;
}
