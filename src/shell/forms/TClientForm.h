#pragma once

#include "core/Commands.h"
#include "platform/tray/TrayItem.h"
#include "shell/services/CommandTable.h"
#include "shell/services/ServiceWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <optional>

class ActivityLog;
class LineSequences;
class LineView;
class AppMessenger;
class LineState;
class QAbstractButton;
class QLabel;
class QMenu;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class Registry;
class SettingsModel;
class Shell;
class SoundPlayer;
class TAboutBox;
class TAnimation;
class TConnForm;
class TImageButton;
class TPropForm;
class TSplashForm;

// The main window. It lives hidden in the tray from start to exit, owns every long-lived window
// and routes each command to whoever does the work. The live settings and the line's flags are
// not its own: it is given them, and shows them.
class TClientForm : public QMainWindow, public ServiceWindow {
    Q_OBJECT
public:
    static constexpr int HelpContext = 150;
    static constexpr int TreeHelpContext = 110;
    static constexpr int ListHelpContext = 111;
    enum class StartResult { Ready, LogFailed, Ended };

    TClientForm(Registry& registry, AppMessenger& messenger, Shell& shell, SettingsModel& settings,
                LineState& line, QWidget* parent = nullptr);
    ~TClientForm() override;

    // The creation steps up to the first window: log, connection dialog with the settings load,
    // tray, data folders, then the connection dialog is shown.
    // `programDir` is the program file's folder. LogFailed: the log could not be made and the
    // user was told; Ended: the configuration load ended the process.
    StartResult FormCreate(ActivityLog& log, const QString& programDir);
    // The creation steps that fill the views: the window's inside, the folder tree, then the
    // phonebook.
    void LoadViews();

    // Ends the process at once, with no further cleanup. Tests replace it.
    std::function<void(int exitCode)> EndProcess;
    // Finishes a start whose rest waits for the first window's paint; called before the main
    // window is first shown, which needs the rest.
    std::function<void()> CompleteStart;
    // Called where start-up loads the folder tree (and selects the Inbox) and the phonebook.
    std::function<void(TClientForm&)> LoadFolderTree;
    std::function<void(TClientForm&)> LoadPhonebook;
    // Whether an XEmbed tray shows the toolkit's icon, asked only once that icon is there. Tests
    // replace it.
    std::function<bool()> TrayAvailable;
    // The tray item for StatusNotifierItem hosts, given before FormCreate. While one of their
    // watchers has it, the toolkit's icon stays hidden; without one the toolkit's icon is shown
    // (an XEmbed tray).
    void setTrayItem(TrayItem* item);
    // Whether a tray shows the program's icon now. Without one the windows keep their taskbar
    // buttons and minimise normally, or the user could not reach them again.
    bool trayShown() const;
    // The Help menu's "Invite a Friend".
    std::function<void()> InviteAFriend;
    // The Help menu's "Check Line".
    std::function<void()> CheckLine;
    // The Properties' "E-Mail Forwarding..." button, with the Properties as the parent.
    std::function<void(QWidget*)> ShowForwarding;
    // Called where start-up creates the connection dialog: builds the telephone line the dialog
    // shows and returns its sequences.
    std::function<LineSequences&(LineView&)> MakeLine;

    // CommandSwitch
    void setCommandEnabled(Command command, bool enabled) override;
    bool isCommandEnabled(Command command) const override;
    QList<QObject*> commandCopies(Command command) const { return Commands.copies(command); }

    // The window's main menu and inside: toolbar, places for the views, the reminder below. Made
    // once; what needs them makes them.
    void BuildBody();
    // The folder tree and the two lists. The placeholders are replaced by the real views with
    // these setters; the window takes ownership, names the view and gives it its colours.
    QWidget* TreeView() {
        BuildBody();
        return Tree;
    }
    QWidget* ListView() {
        BuildBody();
        return MsgList;
    }
    QWidget* PhoneListView() {
        BuildBody();
        return PhoneList;
    }
    void setTreeView(QWidget* view) override;
    void setListView(QWidget* view) override;
    void setPhoneListView(QWidget* view) override;
    void showMessageList() override;
    void showPhoneList() override;
    void setPlayerControls(QWidget* bar, QMenu* menu) override;
    QWidget* dialogParent() override { return this; }
    bool phoneListShown() const;

    TConnForm* connForm() const { return ConnForm; }
    // The windows not shown at start are built when first asked for, so a start does not pay for
    // them; the built...() look-ups answer without building.
    TPropForm* propForm();
    TAboutBox* aboutBox();
    TSplashForm* splashForm();
    TPropForm* builtPropForm() const { return PropForm; }
    TAboutBox* builtAboutBox() const { return AboutBox; }
    TSplashForm* builtSplashForm() const { return SplashForm; }
    // The player the Properties dialog tries ring sounds with, handed on when the dialog is built.
    void setRingPlayer(SoundPlayer* player);
    // The toolkit's icon; made only when no StatusNotifierItem watcher has the tray item.
    QSystemTrayIcon* trayIcon() const { return Trayicon; }
    QLabel* reminderLabel() {
        BuildBody();
        return ReminderLabel;
    }

    void SetTrayImage(TrayImage image) override;
    // The tray icon's hint: "Nirvo", with the count of new messages while there are some.
    void SetTrayHint(const QString& hint, int newMessages, const QString& latestCaller) override;
    TrayImage trayImage() const { return CurrentTrayImage; }

    bool NoticeBusy = false;

    // The exit procedure; false when the program goes on running.
    bool ConfirmExit();
    // The end of an agreed Exit, once its disconnect is through.
    void EndAfterExit();
    void MenuUnRegisterClick();
    void OutgoingCall1Click();
    void TrayiconDblClick() override;
    // The program was started again: the main window comes forward when the server has accepted
    // the client or the user has it open, otherwise the connection dialog.
    void ComeForward();
    // An XEmbed tray came up after the icon was put in the tray: the icon registers with it anew.
    void TrayHostAppeared();
    // The XEmbed tray has gone: a window hidden in it comes back, unless the tray item is shown.
    void TrayHostGone();
    void OpenHelp(int context);
    void MbUserDetailsClick() { Q_EMIT userDetailsWanted(); }

Q_SIGNALS:
    // "User Details...": the registration wizard, in update mode for a registered user.
    void userDetailsWanted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QAction* addItem(QMenu* menu, const char* name, const QString& text,
                     std::optional<Command> command, bool enabled,
                     void (TClientForm::*handler)() = nullptr, const QKeySequence& shortcut = {});
    TImageButton* addToolButton(const char* name, const char* art, const QString& tip,
                                std::optional<Command> command, bool enabled,
                                void (TClientForm::*handler)() = nullptr);
    void buildMenus();
    QMenu* addTopMenu(const QString& title);
    void attachMenuBar();
    void buildPopups();
    void addMessageItems(QMenu* menu, const QByteArray& kind);
    void buildToolbar(QWidget* strip);
    void buildTray();
    void makeTrayIcon();
    void showTray();
    void hideTray();
    void showToolkitIcon();
    void trayItemShownChanged(bool shown);
    void comeBackFromTray();
    void updateTrayItem();
    void syncTrayMenu();
    void trayMenuTriggered(int index);
    void replaceView(QWidget*& slot, QWidget* view, const char* name, int helpContext,
                     QMenu* popup);
    void attachPopup(QWidget* view, QMenu* popup);
    void styleView(QWidget* view, const char* name, int helpContext);

    void Exit1Click();
    void MenuConnectClick();
    void MenudisconnectClick();
    void MenuDivertClick();
    void MenuUndivertClick();
    void PropertiesClick();
    void MenuNirvoHelpClick() { OpenHelp(1); }
    void MenuAboutClick();
    void TbHelpClick() { OpenHelp(HelpContext); }
    void TbNewClick();
    void SendE1Click() {
        if (InviteAFriend)
            InviteAFriend();
    }
    void MenuCheckLineClick() {
        if (CheckLine)
            CheckLine();
    }
    void ContextHelp();
    void applyOntop();
    void widenForLists();

    Registry& Reg;
    AppMessenger& Messenger;
    Shell& Desktop;
    SettingsModel& Settings;
    LineState& Line;
    CommandTable Commands;

public:
    // Every command's copies, for routing each command to its handler once.
    const CommandTable& commandTable() const override { return Commands; }

private:
    TrayImage CurrentTrayImage = TrayOffline;
    bool Widened = false; // the first showing has made room for the lists' columns

    TConnForm* ConnForm = nullptr;
    LineSequences* Sequences = nullptr;
    TPropForm* PropForm = nullptr;
    TAboutBox* AboutBox = nullptr;
    TSplashForm* SplashForm = nullptr;
    SoundPlayer* RingPlayer = nullptr;

    QSplitter* Splitter = nullptr;
    QStackedWidget* ListPages = nullptr;
    QWidget* Tree = nullptr;
    QWidget* MsgList = nullptr;
    QWidget* PhoneList = nullptr;
    QLabel* ReminderLabel = nullptr;
    TAnimation* ToolAnim = nullptr;
    QSystemTrayIcon* Trayicon = nullptr;
    QString TrayHint = QStringLiteral("Nirvo");
    QPointer<TrayItem> Item;
    bool TrayWanted = false; // from the start's tray step to the end
    int NewMessages = 0;
    QString LatestCaller;
    std::optional<TrayImage> ItemImage; // the picture the tray item has
    QList<QAction*> TrayMenuActions;    // the tray item's menu entries, in order
    QList<QMenu*> TopMenus;             // main menus not yet on the menu bar
    QMenu* FolderPopup = nullptr;
    QMenu* MsgPopup = nullptr;
    QMenu* PhonePopup = nullptr;
    QMenu* TrayPopUp = nullptr;
    QAction* MenuFolder = nullptr;
    QAction* PhonebookEntryMb = nullptr;
    QAction* MenuUnRegister = nullptr;
};
