/*
 * Carries out the message list's extra commands on the rows selected in the browser. The
 * constructor fills in the replaceable dialog hooks (ChooseFile, ChooseFolder, WaitForPickUp),
 * hands the list a callback for dragged rows, connects each command copy in the window's table to
 * its click handler, and re-runs UpdateCommands on every selection or model change. Saving writes
 * each message through SoundExport, while copying and dragging write WAV files into a hand-over
 * folder and pass their URLs on. LastFolder and LastFormat persist between saves and seed the next
 * dialog.
 */
#include "shell/services/MessageActions.h"

#include "core/AppMessage.h"
#include "core/TimeSource.h"
#include "line/dialer/CallBack.h"
#include "messages/export/FolderExport.h"
#include "messages/export/SoundExport.h"
#include "messages/forms/MessageBrowser.h"
#include "messages/forms/TMessageListView.h"
#include "settings/LiveSettings.h"
#include "shell/services/CommandTable.h"
#include "shell/services/ServiceWindow.h"
#include "ui/AppMessageBox.h"
#include "ui/TMsgForm.h"

#include <QAbstractButton>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>

namespace {
// The filters and the format box list formats in this order, so a filter's position maps straight
// back to its format.
const QList<ExportFormat> AllFormats = {ExportFormat::Wav, ExportFormat::Flac, ExportFormat::Ogg,
                                        ExportFormat::Mp3};

// Returns nullopt when cancelled; otherwise a full file path that always ends in an extension
// matching the chosen format.
std::optional<MessageActions::SaveChoice> fileDialog(QWidget* parent, const QString& suggested,
                                                     ExportFormat format) {
    QFileDialog dialog(parent, QStringLiteral("Save Message As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Asked by the program itself, in its own box, like every other question.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QStringList filters;
    for (ExportFormat f : AllFormats)
        filters << ExportNames::filterText(f);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(ExportNames::filterText(format));
    // The suggested path is split into the starting folder and the preselected file name.
    dialog.setDirectory(QFileInfo(suggested).absolutePath());
    dialog.selectFile(QFileInfo(suggested).fileName());
    // Another format chosen gives the name its extension.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& f) {
        const QStringList chosen = dialog.selectedFiles();
        // An unknown filter gives -1, and the lambda then leaves the name alone.
        const int index = int(dialog.nameFilters().indexOf(f));
        if (chosen.isEmpty() || index < 0)
            return;
        // completeBaseName drops only the last suffix, so "call.wav" with the FLAC filter picked
        // becomes "call" plus the FLAC extension.
        dialog.selectFile(QFileInfo(chosen.first()).completeBaseName() +
                          ExportNames::extension(AllFormats.value(index)));
    });
    // A cancel, or an accept with no file, counts as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    MessageActions::SaveChoice choice;
    choice.path = dialog.selectedFiles().first();
    const int index = int(dialog.nameFilters().indexOf(dialog.selectedNameFilter()));
    // The format passed in is the fallback when the selected filter is not found.
    choice.format = AllFormats.value(index, format);
    // A name typed with a known extension says the format; any other name gets the filter's.
    if (const auto typed = ExportNames::formatNamed(QFileInfo(choice.path).suffix()))
        choice.format = *typed;
    else
        choice.path += ExportNames::extension(choice.format);
    return choice;
}

// Asks for a folder and a format for several messages at once; a blank folder counts as a cancel.
// The folder need not exist yet, because SaveAsClick makes it.
std::optional<MessageActions::SaveChoice> folderDialog(QWidget* parent, const QString& folder,
                                                       ExportFormat format) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("SaveMessagesForm"));
    dialog.setWindowTitle(QStringLiteral("Save Messages As"));
    auto* path = new QLineEdit(folder, &dialog);
    path->setObjectName(QStringLiteral("SaveFolderEdit"));
    auto* browse = new QPushButton(QStringLiteral("&Browse..."), &dialog);
    browse->setObjectName(QStringLiteral("SaveFolderBrowse"));
    auto* formats = new QComboBox(&dialog);
    formats->setObjectName(QStringLiteral("SaveFormatBox"));
    for (ExportFormat f : AllFormats)
        formats->addItem(ExportNames::filterText(f));
    // The box's items were added in AllFormats order, so the position of the format is its item
    // index.
    formats->setCurrentIndex(int(AllFormats.indexOf(format)));
    auto* row = new QHBoxLayout;
    row->addWidget(path, 1);
    row->addWidget(browse);
    auto* form = new QFormLayout(&dialog);
    form->addRow(QStringLiteral("Save in &folder:"), row);
    form->addRow(QStringLiteral("&Format:"), formats);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(buttons);
    path->setAccessibleName(QStringLiteral("Save in folder:"));
    formats->setAccessibleName(QStringLiteral("Format:"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Browsing starts from whatever folder is typed, and a cancelled browse, which returns an
    // empty string, keeps the typed text.
    QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, path] {
        const QString chosen = QFileDialog::getExistingDirectory(
            &dialog, QStringLiteral("Save in Folder"), path->text());
        if (!chosen.isEmpty())
            path->setText(chosen);
    });
    if (dialog.exec() != QDialog::Accepted || path->text().trimmed().isEmpty())
        return std::nullopt;
    // The folder is trimmed of surrounding spaces, and the combo index maps back through
    // AllFormats.
    return MessageActions::SaveChoice{path->text().trimmed(),
                                      AllFormats.value(formats->currentIndex())};
}
} // namespace

MessageActions::MessageActions(Parts parts, QObject* parent)
    : QObject(parent), P(std::move(parts)) {
    // The first save suggests the Documents folder, or the home folder when there is none.
    LastFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (LastFolder.isEmpty() || !QFileInfo(LastFolder).isDir())
        LastFolder = QDir::homePath();
    // The dialogs are parented to the window that was the dialog parent at construction.
    QWidget* window = P.window.dialogParent();
    ChooseFile = [window](const QString& suggested, ExportFormat format) {
        return fileDialog(window, suggested, format);
    };
    ChooseFolder = [window](const QString& folder, ExportFormat format) {
        return folderDialog(window, folder, format);
    };
    WaitForPickUp = [this](const QString& whom, int timeoutMs) {
        showDefaultWaitForPickUp(whom, timeoutMs);
    };

    TMessageListView* list = P.browser.listView();
    // A drag out of the list writes the dragged rows into the "drag" sub-folder and hands their
    // URLs to the drag.
    list->ExternalFiles = [this](const QList<int>& rows) {
        QList<Call_Data_Type> messages;
        for (int row : rows)
            messages.append(P.browser.messages().record(row));
        return HandOverFiles(messages, QStringLiteral("drag"));
    };
    MessageList* messages = &P.browser.messages();
    // Marking, deleting or reloading changes which commands apply, so every such change of the
    // list or model switches them again.
    connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &MessageActions::UpdateCommands);
    connect(messages, &QAbstractItemModel::modelReset, this, &MessageActions::UpdateCommands);
    connect(messages, &QAbstractItemModel::rowsRemoved, this, &MessageActions::UpdateCommands);
    connect(messages, &QAbstractItemModel::dataChanged, this, &MessageActions::UpdateCommands);
    // Routing comes first so that the first UpdateCommands already sees the Connect copies'
    // signals in place.
    routeCommands();
    UpdateCommands();
}

void MessageActions::routeCommands() {
    // Only the copies the table holds at this moment are connected: actions on triggered, buttons
    // on clicked, and any other object is ignored.
    const auto route = [this](Command command, void (MessageActions::*handler)()) {
        for (QObject* copy : P.window.commandTable().copies(command)) {
            if (auto* action = qobject_cast<QAction*>(copy))
                connect(action, &QAction::triggered, this, handler);
            else if (auto* button = qobject_cast<QAbstractButton*>(copy))
                connect(button, &QAbstractButton::clicked, this, handler);
        }
    };
    route(Command::SaveAs, &MessageActions::SaveAsClick);
    route(Command::Copy, &MessageActions::CopyClick);
    route(Command::CopyNumber, &MessageActions::CopyNumberClick);
    route(Command::MarkRead, &MessageActions::MarkReadClick);
    route(Command::MarkUnread, &MessageActions::MarkUnreadClick);
    route(Command::CallBack, &MessageActions::CallBackClick);
    route(Command::ForwardByEMail, &MessageActions::ForwardByEMailClick);
    // The line's state shows in the Connect command: it is off from the first dial of a connect
    // until the line is given back.
    for (QObject* copy : P.window.commandTable().copies(Command::Connect))
        if (auto* action = qobject_cast<QAction*>(copy))
            connect(action, &QAction::enabledChanged, this, &MessageActions::UpdateCommands);
}

QList<Call_Data_Type> MessageActions::selected() const {
    // While the phonebook fills the view, nothing counts as selected, so every message command is
    // switched off.
    if (P.browser.phonebookShown())
        return {};
    // In the list's order, which is the order files are handed over and saved in.
    QList<Call_Data_Type> messages;
    for (int row : P.browser.listView()->selectedRows())
        messages.append(P.browser.messages().record(row));
    return messages;
}

QString MessageActions::nameOf(const Call_Data_Type& message) const {
    // With no lookup set, the name is empty, and who() falls back to the number.
    return P.lookup ? P.lookup(GetDisplayNumber(message.Caller)).trimmed() : QString();
}

QString MessageActions::who(const Call_Data_Type& message) const {
    const QString number = GetDisplayNumber(message.Caller).trimmed();
    const QString name = nameOf(message);
    if (name.isEmpty())
        return number;
    // For example, the name "Ann" and the number "555" give "Ann (555)", while a name with no
    // number gives just the name.
    return number.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, number);
}

QString MessageActions::CallBackText(bool lineFree) {
    return lineFree ? QStringLiteral("Call &Back")
                    : QStringLiteral("Call &Back (not while online: the line is in use)");
}

void MessageActions::UpdateCommands() {
    const QList<Call_Data_Type> messages = selected();
    bool unread = false, read = false, number = false;
    for (const Call_Data_Type& m : messages) {
        (m.IsUnread() ? unread : read) = true;
        number = number || !GetDisplayNumber(m.Caller).trimmed().isEmpty();
    }
    P.window.setCommandEnabled(Command::SaveAs, !messages.isEmpty());
    P.window.setCommandEnabled(Command::CopyNumber, number);
    P.window.setCommandEnabled(Command::MarkRead, unread);
    P.window.setCommandEnabled(Command::MarkUnread, read);
    // With no lineFree hook, the line always counts as free.
    const bool free = !P.lineFree || P.lineFree();
    // Call Back needs exactly one message whose number gives a non-empty dial string.
    const bool dialable = messages.size() == 1 &&
                          !CallBack::DialString(GetDisplayNumber(messages[0].Caller), {}).isEmpty();
    P.window.setCommandEnabled(Command::CallBack, free && dialable);
    P.window.setCommandEnabled(Command::ForwardByEMail, messages.size() == 1);
    // A disabled item cannot be clicked to ask why, so it says so itself.
    for (QObject* copy : P.window.commandTable().copies(Command::CallBack))
        if (auto* action = qobject_cast<QAction*>(copy))
            action->setText(CallBackText(free));
}

// --- saving ---

bool MessageActions::saveOne(const Call_Data_Type& message, const QString& path,
                             ExportFormat format, QStringList& errors) {
    // A cancelled replace returns false without adding an error, so declining is not reported as a
    // failure.
    bool replace = false;
    if (QFileInfo::exists(path)) {
        if (P.messenger.ShowAppMessage(
                QStringLiteral("Save As"),
                QStringLiteral("%1 already exists.\r\nDo you want to replace it?")
                    .arg(QDir::toNativeSeparators(path)),
                mkQuestion, mbOKCancel) != mrOK)
            return false;
        replace = true;
    }
    // replace tells the export that the user has agreed to overwrite an existing file.
    const SoundExport::Result result = SoundExport::write(
        message.GetWavPath(), path, format, TagsFor(message, nameOf(message)), replace);
    if (result.outcome == SoundExport::Outcome::Written)
        return true;
    errors << result.error;
    return false;
}

void MessageActions::SaveAsClick() {
    const QList<Call_Data_Type> messages = selected();
    if (messages.isEmpty())
        return;
    QStringList errors;
    if (messages.size() == 1) {
        const Call_Data_Type& message = messages.first();
        // The suggested file is the message's described name, placed in the last folder used.
        const QString suggested = LastFolder + QLatin1Char('/') +
                                  DescribeMessage(message, nameOf(message), LastFormat).fileName;
        const std::optional<SaveChoice> choice = ChooseFile(suggested, LastFormat);
        if (!choice)
            return;
        // The folder and format are remembered as soon as they are chosen, even if the write that
        // follows fails.
        LastFolder = QFileInfo(choice->path).absolutePath();
        LastFormat = choice->format;
        saveOne(message, choice->path, choice->format, errors);
    } else {
        const std::optional<SaveChoice> choice = ChooseFolder(LastFolder, LastFormat);
        if (!choice)
            return;
        LastFolder = choice->path;
        LastFormat = choice->format;
        // A failed mkpath is recorded, but the loop still tries to save if the folder turns out to
        // exist.
        if (!QDir().mkpath(choice->path))
            errors << QStringLiteral("cannot make the folder %1").arg(choice->path);
        QSet<QString> given;
        for (const Call_Data_Type& message : messages) {
            // Stops early only once there is an error and the folder is not a directory; a single
            // failed file does not stop the rest.
            if (!errors.isEmpty() && !QFileInfo(choice->path).isDir())
                break;
            // Two messages of one caller in the same minute get a number, not one file.
            const QString base = DescribeMessage(message, nameOf(message), choice->format).fileName;
            QString name = base;
            // Names are compared case-insensitively, so a second "x.wav" or "X.WAV" becomes
            // numbered(base, 2), a third numbered(base, 3), and so on.
            for (int n = 2; given.contains(name.toLower()); ++n)
                name = ExportNames::numbered(base, n);
            given.insert(name.toLower());
            saveOne(message, QDir(choice->path).filePath(name), choice->format, errors);
        }
    }
    // All failures are reported together in one box after every message has been tried.
    if (!errors.isEmpty())
        P.messenger.ShowAppMessage(QStringLiteral("Save As"),
                                   QStringLiteral("Not everything could be saved:\r\n") +
                                       errors.join(QStringLiteral("\r\n")),
                                   mkError, mbOK);
}

QList<QUrl> MessageActions::HandOverFiles(const QList<Call_Data_Type>& messages,
                                          const QString& kind) {
    // Each kind (for example "drag" or "clipboard") has its own sub-folder, so a drag does not
    // remove files that are still on the clipboard.
    const QString folder = P.handOverDir + QLatin1Char('/') + kind;
    QDir dir(folder);
    // Only what the program itself put there last time.
    for (const QString& old : dir.entryList(QDir::Files | QDir::Hidden))
        dir.remove(old);
    QList<QUrl> urls;
    if (messages.isEmpty() || !QDir().mkpath(folder))
        return urls;
    QSet<QString> given;
    for (const Call_Data_Type& message : messages) {
        const QString base = DescribeMessage(message, nameOf(message), ExportFormat::Wav).fileName;
        QString name = base;
        for (int n = 2; given.contains(name.toLower()); ++n)
            name = ExportNames::numbered(base, n);
        given.insert(name.toLower());
        const QString path = dir.filePath(name);
        const SoundExport::Result result = SoundExport::write(
            message.GetWavPath(), path, ExportFormat::Wav, TagsFor(message, nameOf(message)), true);
        if (result.outcome == SoundExport::Outcome::Written)
            urls << QUrl::fromLocalFile(path);
    }
    return urls;
}

void MessageActions::CopyClick() {
    const QList<QUrl> urls = HandOverFiles(selected(), QStringLiteral("clipboard"));
    if (urls.isEmpty())
        return;
    // The clipboard takes ownership of the mime data once it is set.
    auto* mime = new QMimeData;
    mime->setUrls(urls);
    // File managers of the GNOME family paste files only from their own list.
    QByteArray gnome = "copy";
    QStringList paths;
    for (const QUrl& url : urls) {
        // The GNOME list is the word "copy" followed by one encoded URL per line.
        gnome += '\n' + url.toEncoded();
        paths << url.toLocalFile();
    }
    mime->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // Plain-text targets receive the local paths, one per line.
    mime->setText(paths.join(QLatin1Char('\n')));
    QGuiApplication::clipboard()->setMimeData(mime);
}

void MessageActions::CopyNumberClick() {
    QStringList numbers;
    for (const Call_Data_Type& message : selected()) {
        const QString number = GetDisplayNumber(message.Caller).trimmed();
        // Each number is listed once, in selection order, and callers with no number are skipped.
        if (!number.isEmpty() && !numbers.contains(number))
            numbers << number;
    }
    if (!numbers.isEmpty())
        QGuiApplication::clipboard()->setText(numbers.join(QLatin1Char('\n')));
}

void MessageActions::MarkReadClick() {
    // Marking read goes through the browser, while marking unread below goes straight to the
    // message model.
    for (const Call_Data_Type& message : selected())
        P.browser.MarkRead(message);
    // The selection does not change, so the commands are switched again here to reflect the new
    // read state.
    UpdateCommands();
}

void MessageActions::MarkUnreadClick() {
    for (const Call_Data_Type& message : selected())
        P.browser.messages().MarkUnread(message);
    UpdateCommands();
}

// --- calling back ---

void MessageActions::showDefaultWaitForPickUp(const QString& whom, int timeoutMs) {
    // Has an OK button only; the user presses it after picking up.
    TMsgForm* box = CreateAppMessage(
        QStringLiteral("Call Back"),
        QStringLiteral("The modem is calling %1.\r\nPick up your telephone's handset now, "
                       "then press OK: the modem leaves the line to you.")
            .arg(whom),
        mkNotice, mbOK, 0, P.window.dialogParent());
    // When the timeout passes, the box closes itself with mrCancel; the timer is tied to the box,
    // so it never fires on a deleted box.
    QTimer::singleShot(P.time.realMs(timeoutMs), box, [box] { box->done(mrCancel); });
    box->exec();
    delete box;
}

void MessageActions::CallBackClick() {
    const QList<Call_Data_Type> messages = selected();
    if (messages.size() != 1)
        return;
    // The line is checked again at click time, since it can change after the command was last
    // switched.
    if (P.lineFree && !P.lineFree()) {
        P.messenger.ShowAppMessage(
            QStringLiteral("Call Back"),
            QStringLiteral("While you are online the line carries the internet call. "
                           "Disconnect first, then call back."),
            mkNotice, mbOK);
        return;
    }
    // The message is copied because the dialogs below run an event loop that can change the list.
    const Call_Data_Type message = messages.first();
    const QString number = GetDisplayNumber(message.Caller).trimmed();
    const QString whom = who(message);
    if (P.messenger.ShowAppMessage(QStringLiteral("Call Back"),
                                   QStringLiteral("Call %1 back?\r\nThe modem dials the number; "
                                                  "then pick up your telephone's handset.")
                                       .arg(whom),
                                   mkQuestion, mbOKCancel) != mrOK)
        return;
    const LiveSettings& settings = P.settings();
    // The dialer calls the hook with its own timeout once dialing is under way, and WaitForPickUp
    // blocks until the user picks up or that time runs out.
    const CallBack::Outcome outcome =
        P.callBack.Call(number, settings.Comport, settings.External_Line_Dialup,
                        [this, whom](int timeoutMs) { WaitForPickUp(whom, timeoutMs); });
    // The dialer has already said when it could not dial.
    if (outcome != CallBack::Outcome::Dialled && outcome != CallBack::Outcome::DialError)
        P.messenger.ShowAppMessage(QStringLiteral("Call Back"),
                                   CallBack::Explain(outcome, settings.Comport), mkError, mbOK);
}

void MessageActions::ForwardByEMailClick() {
    const QList<Call_Data_Type> messages = selected();
    // Nothing happens when no forwarding hook is set.
    if (messages.size() == 1 && ForwardOne)
        ForwardOne(messages[0], nameOf(messages[0]), who(messages[0]));
}
