#include "messages/arrival/ReceptionRecovery.h"

#include "core/ActivityLog.h"
#include "messages/listen/PendingNoticeQueue.h"
#include "messages/store/CallData.h"
#include "messages/vox/TVoxConv.h"

#include <QDir>
#include <QFile>

int ReceptionRecovery::run() const {
    const QDir inbox(inboxDir);
    int finished = 0;
    const QStringList sounds =
        inbox.entryList({QStringLiteral("*.vox")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : sounds) {
        const QString stem = name.chopped(4);
        bool isNumber = false;
        const qint32 number = stem.toInt(&isNumber);
        const QString voxPath = inbox.filePath(name);
        if (!isNumber || number < 0 || MessageFileName(number) != stem)
            continue; // not one of ours
        const Message_Notice_Type* oldest = notices.oldest();
        if (oldest && oldest->MsgNumber == number) {
            Call_Info_Type info;
            info.MsgNumber = oldest->MsgNumber;
            info.Caller = oldest->Caller;
            info.CallTime = oldest->CallTime;
            QString error;
            if (!WriteInfoFile(inboxDir, info, UnreadExtension, &error)) {
                WriteLog(QStringLiteral("Cannot write the info file of message %1: %2")
                             .arg(number)
                             .arg(error));
                continue;
            }
            notices.takeOldest();
            notices.filed();
            if (remember)
                remember(number);
        }
        const QString base = inbox.filePath(stem);
        const bool listed =
            QFile::exists(base + UnreadExtension) || QFile::exists(base + ReadExtension);
        if (!listed) {
            QDir().mkpath(unfiledDir);
            const QString target = QDir(unfiledDir).filePath(name);
            QFile::remove(target);
            if (QFile::rename(voxPath, target))
                WriteLog(QStringLiteral("The sound of message %1 has no notice left; kept as %2.")
                             .arg(number)
                             .arg(target));
            continue;
        }
        const QString wavPath = base + QStringLiteral(".wav");
        QString error;
        if (!converter.Convert(voxPath, wavPath, &error)) {
            WriteLog(QStringLiteral("Cannot convert ") + voxPath + QStringLiteral(": ") + error);
            continue;
        }
        QFile::remove(voxPath);
        WriteLog(
            QStringLiteral("Message %1, received before the last stop, is filed.").arg(number));
        ++finished;
    }
    return finished;
}
