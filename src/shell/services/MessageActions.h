#pragma once

#include "core/Commands.h"
#include "messages/export/ExportNames.h"
#include "messages/store/CallData.h"
#include "messages/store/MessageList.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class AppMessenger;
class CallBack;
class MessageBrowser;
class ServiceWindow;
class TimeSource;
struct LiveSettings;

// What the message list offers beyond filing and playing: the selected messages saved as
// ordinary sound files (Save As, Copy, dragging them out of the window), their callers' numbers
// copied, their read state changed by hand, and a call back to the caller through the modem
// while the line is free.
class MessageActions : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ServiceWindow& window;
        MessageBrowser& browser;
        AppMessenger& messenger;
        NameLookup lookup;
        CallBack& callBack;
        const TimeSource& time;
        std::function<const LiveSettings&()> settings;
        // False while the line carries the internet call, or a dial of the line is under way.
        std::function<bool()> lineFree;
        // Where files put on the clipboard or dragged out are made (they must outlive the
        // copy or the drag; each new one replaces the last).
        QString handOverDir;
    };
    MessageActions(Parts parts, QObject* parent = nullptr);

    struct SaveChoice {
        QString path; // a file for one message, a folder for several
        ExportFormat format = ExportFormat::Wav;
    };
    // The file dialogs, replaced by tests. ChooseFile gets the suggested file path, ChooseFolder
    // the folder last used; both get the format last used.
    std::function<std::optional<SaveChoice>(const QString&, ExportFormat)> ChooseFile;
    std::function<std::optional<SaveChoice>(const QString&, ExportFormat)> ChooseFolder;
    // Shown while the modem calls: returns once the user has picked up, or after timeoutMs.
    std::function<void(const QString& who, int timeoutMs)> WaitForPickUp;
    // Forward by E-Mail for one message: the message, the phonebook's name and who called as
    // the window says it.
    std::function<void(const Call_Data_Type&, const QString& name, const QString& who)> ForwardOne;

    void SaveAsClick();
    void CopyClick();
    void CopyNumberClick();
    void MarkReadClick();
    void MarkUnreadClick();
    void CallBackClick();
    void ForwardByEMailClick();

    // Switches the commands for the selection and the line; called on every change of either.
    void UpdateCommands();
    // WAV files of these messages in the hand-over folder's `kind` sub-folder, for the clipboard
    // or a drag; what an earlier hand-over left there goes first.
    QList<QUrl> HandOverFiles(const QList<Call_Data_Type>& messages, const QString& kind);

    static QString CallBackText(bool lineFree);

private:
    QList<Call_Data_Type> selected() const;
    QString nameOf(const Call_Data_Type& message) const;
    QString who(const Call_Data_Type& message) const;
    bool saveOne(const Call_Data_Type& message, const QString& path, ExportFormat format,
                 QStringList& errors);
    void routeCommands();
    void showDefaultWaitForPickUp(const QString& who, int timeoutMs);

    Parts P;
    QString LastFolder;
    ExportFormat LastFormat = ExportFormat::Wav;
};
