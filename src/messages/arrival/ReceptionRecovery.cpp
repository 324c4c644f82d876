/*
 * Recovers at start-up from a run that stopped mid-work, in two steps that share the notices
 * queue. finishInbox turns each numbered .vox sound in the Inbox into a filed message, first
 * writing its info file from the journal's oldest notice when the numbers match. pairStreams then
 * matches leftover streams with waiting notices of the same run, sets aside the notices left
 * without a stream and moves the streams left without a notice to unfiledDir. Set-aside notices go
 * into a bounded text file through keepSetAside, and the queue may hold its newest notice for the
 * first sound of the new run.
 */
#include "messages/arrival/ReceptionRecovery.h"

#include "core/ActivityLog.h"
#include "core/FileIO.h"
#include "messages/listen/PendingNoticeQueue.h"
#include "messages/reception/StreamMessageServer.h"
#include "messages/store/CallData.h"
#include "messages/store/CallTime.h"
#include "messages/vox/TVoxConv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <deque>

namespace {

// Lines of the set-aside file are short; this bounds what is read of it, not what it holds.
constexpr qint64 MaxSetAsideBytes = qint64(ReceptionRecovery::MaxSetAsideLines) * 1024;

// Builds the one-line description used in log lines and in the set-aside file, from the message
// number, the caller's display number and the formatted call time.
QString describe(const Message_Notice_Type& notice) {
    return QStringLiteral("message %1 from %2, called %3")
        .arg(notice.MsgNumber)
        .arg(GetDisplayNumber(notice.Caller), CallTime::Formatter().format(notice.CallTime));
}

} // namespace

// Each stream's run comes from the server as hexadecimal text. When that text does not parse, the
// stream gets UnknownRun, so it can pair only with notices whose run is also unknown.
std::vector<ReceptionRecovery::Leftover>
ReceptionRecovery::leftovers(const StreamMessageServer& server) {
    std::vector<Leftover> found;
    for (const QString& path : server.leftoverMessages()) {
        bool ok = false;
        const quint64 run = server.runOf(path).toULongLong(&ok, 16);
        found.push_back(Leftover{path, ok ? run : PendingNoticeQueue::UnknownRun});
    }
    return found;
}

// Sends the line to the log callback, or to WriteLog when none was given. The static keepSetAside
// repeats this choice with its own lambda.
void ReceptionRecovery::write(const QString& line) const {
    if (log)
        log(line);
    else
        WriteLog(line);
}

// finishInbox runs first because it may take the journal's oldest notice for a sound already in
// the Inbox. pairStreams must not then pair that same notice with a stream.
ReceptionRecovery::Result ReceptionRecovery::run() const {
    const int finished = finishInbox();
    Result result = pairStreams();
    result.finished = finished;
    return result;
}

// Walks the Inbox's .vox files in case-insensitive name order and returns how many were converted
// and filed. A file is left for the next start when its info file cannot be written or its
// conversion fails.
int ReceptionRecovery::finishInbox() const {
    const QDir inbox(inboxDir);
    int finished = 0;
    const QStringList sounds =
        inbox.entryList({QStringLiteral("*.vox")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : sounds) {
        // chopped(4) drops ".vox". The stem must parse as a non-negative number and be exactly
        // what MessageFileName gives for that number, so another spelling of the same number is
        // not taken as ours.
        const QString stem = name.chopped(4);
        bool isNumber = false;
        const qint32 number = stem.toInt(&isNumber);
        const QString voxPath = inbox.filePath(name);
        if (!isNumber || number < 0 || MessageFileName(number) != stem)
            continue; // not one of ours
        // Only the oldest notice is compared. A sound that matches it was being filed when the run
        // stopped, so its info file is written from that notice, the notice leaves the queue and
        // the number goes to remember.
        const Message_Notice_Type* oldest = notices.oldest();
        if (oldest && oldest->MsgNumber == number) {
            Call_Info_Type info;
            info.MsgNumber = oldest->MsgNumber;
            info.Caller = oldest->Caller;
            info.CallTime = oldest->CallTime;
            QString error;
            // On failure nothing is taken from the queue and the .vox stays in the Inbox, so the
            // next start tries the same sound again.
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
        // A sound counts as filed only when an unread or read info file names it. Otherwise it
        // moves to unfiledDir, replacing any file of that name there; if the rename fails, the
        // .vox stays where it is.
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
        // The .vox is removed only after the .wav beside the info file has been written.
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

// Groups leftover streams by run into queues, so each notice of an ended run takes the front
// stream of its own run. What remains in byRun afterwards is the streams that no notice claimed.
ReceptionRecovery::Result ReceptionRecovery::pairStreams() const {
    // Within a run, streams took notices strictly in order; what a run left is its oldest
    // notices and its answered streams, which therefore belong together in order.
    QHash<quint64, std::deque<QString>> byRun;
    for (const Leftover& stream : streams)
        byRun[stream.run].push_back(stream.path);

    Result result;
    const quint64 current = notices.run();
    // The newest notice of the run that just ended, when no sound of its own run is left for
    // it, is held for the first sound of this run (see PendingNoticeQueue); others without a
    // sound are set aside.
    std::optional<PendingNoticeQueue::Entry> held;
    const std::deque<PendingNoticeQueue::Entry>& waiting = notices.entries();
    std::vector<bool> dropped(waiting.size(), false);
    std::vector<PendingNoticeQueue::Entry> setAside;
    for (std::size_t index = 0; index < waiting.size(); ++index) {
        const PendingNoticeQueue::Entry& entry = waiting[index];
        // Notices of the current run still wait for their own streams and are neither paired nor
        // dropped. When the current run is unknown, no notice is skipped here.
        if (entry.run == current && current != PendingNoticeQueue::UnknownRun)
            continue;
        std::deque<QString>& own = byRun[entry.run];
        // Only the last queued entry can be held. Example: entries of runs 5, 5, 6 with one stream
        // of run 5 and none of run 6, and current run 7: the first 5 takes the stream, the second
        // 5 is marked dropped and set aside, and the 6 is held.
        if (own.empty() && index + 1 == waiting.size()) {
            held = entry;
        } else if (own.empty()) {
            dropped[index] = true;
            setAside.push_back(entry);
        } else {
            result.streams.append(own.front());
            own.pop_front();
        }
    }
    // Written down before they leave the journal: a stop in between leaves them in both, never
    // in neither.
    keepSetAside(setAsidePath, setAside, log);
    // The counter steps through dropped in time with the predicate's calls. It lines up only while
    // removeWhere calls the predicate once per entry, in the order of entries().
    std::size_t index = 0;
    notices.removeWhere([&](const PendingNoticeQueue::Entry&) { return dropped[index++]; });

    // Each unclaimed stream moves to unfiledDir under its base name with .vox, or is deleted when
    // the move fails. It is counted either way.
    for (auto it = byRun.cbegin(); it != byRun.cend(); ++it) {
        for (const QString& path : it.value()) {
            QDir().mkpath(unfiledDir);
            const QString target =
                QDir(unfiledDir)
                    .filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".vox"));
            if (QFile::rename(path, target))
                write(QStringLiteral("A voice message received before the last stop has no "
                                     "notice of its own; kept as %1.")
                          .arg(target));
            else
                QFile::remove(path);
            ++result.streamsSetAside;
        }
    }

    // The held notice stays in the queue. The callback copies the path and log by value so that it
    // does not refer to this object when the queue later sets notices aside through it.
    if (held)
        notices.holdNewestForFirstSound(
            [path = setAsidePath, log = log](const std::vector<PendingNoticeQueue::Entry>& late) {
                keepSetAside(path, late, log);
            });
    // Counts only notices set aside now; the held one is not included.
    result.noticesSetAside = int(setAside.size());
    return result;
}

// Appends one timestamped line per notice to the set-aside file, keeps only the last
// MaxSetAsideLines lines, then logs each notice. An empty list does nothing at all.
void ReceptionRecovery::keepSetAside(const QString& setAsidePath,
                                     const std::vector<PendingNoticeQueue::Entry>& setAside,
                                     const std::function<void(const QString&)>& log) {
    const auto write = [&log](const QString& line) {
        if (log)
            log(line);
        else
            WriteLog(line);
    };
    if (setAside.empty())
        return;
    // Without a path there is no file, so each notice is only logged.
    if (setAsidePath.isEmpty()) {
        for (const PendingNoticeQueue::Entry& entry : setAside)
            write(QStringLiteral("The sound of %1 never came before the last stop.")
                      .arg(describe(entry.notice)));
        return;
    }
    QStringList lines;
    // When readBounded gives nothing, the earlier lines are not kept and the file is rewritten
    // with this batch alone.
    if (const std::optional<QByteArray> earlier =
            FileIO::readBounded(setAsidePath, MaxSetAsideBytes))
        lines = QString::fromUtf8(*earlier).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // The stamp uses the system locale's short date and long time, so lines read as that locale
    // prints them.
    const QLocale locale;
    const QDateTime now = QDateTime::currentDateTime();
    const QString stamp = locale.toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
                          locale.toString(now.time(), QLocale::LongFormat);
    for (const PendingNoticeQueue::Entry& entry : setAside)
        lines.append(stamp + QStringLiteral(" - Announced, but its sound never came: ") +
                     describe(entry.notice));
    // The oldest lines go first. Example: 498 earlier lines plus 5 new ones make 503, and the
    // first 3 are removed to leave 500.
    while (lines.size() > MaxSetAsideLines)
        lines.removeFirst();
    QString error;
    // The whole list is written back as UTF-8, joined by CRLF with a final CRLF, the same form the
    // split above reads.
    const bool kept = FileIO::writeAtomic(
        setAsidePath, (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8(),
        &error);
    if (!kept)
        write(QStringLiteral("Cannot write %1: %2").arg(setAsidePath, error));
    // The log line names the file only when the write succeeded.
    for (const PendingNoticeQueue::Entry& entry : setAside) {
        if (kept)
            write(QStringLiteral("The sound of %1 never came before the last stop; the notice is "
                                 "kept in %2.")
                      .arg(describe(entry.notice), setAsidePath));
        else
            write(QStringLiteral("The sound of %1 never came before the last stop.")
                      .arg(describe(entry.notice)));
    }
}
