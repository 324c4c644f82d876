/*
 * Runs queued script lines strictly one at a time. next() takes the first line that is neither
 * blank nor a comment and run() starts it. Each command resumes the queue through finished(),
 * either at once or from the timer or push callback it started. Running marks a command in
 * progress, so add() only starts next() when the runner is idle. waitup pauses the queue until
 * DevServer's clientUpAnswered signal arrives. The settings commands write DevServer's public
 * answer fields directly.
 */
#include "ScriptRunner.h"

#include "PresenceCommands.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTimer>

using namespace DevWire;

namespace {

// Days since 1899-12-30, local time, as the notice's call time is written.
double nowAsDays() {
    // Example: 1899-12-31 at 12:00 local time gives 1.5.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return double(epoch.msecsTo(now)) / 86400000.0;
}

QString rest(const QStringList& words, int from) {
    // The words were split with empty parts skipped, so runs of spaces in the text collapse to
    // single spaces here.
    return words.mid(from).join(QLatin1Char(' '));
}

} // namespace

ScriptRunner::ScriptRunner(DevServer& server, QObject* parent) : QObject(parent), Server(server) {
    // Any status resumes a pending waitup, a rejected client up included. When no waitup is
    // pending, the signal is ignored here.
    connect(&Server, &DevServer::clientUpAnswered, this, [this](quint8) {
        if (WaitingForUp) {
            WaitingForUp = false;
            finished();
        }
    });
}

void ScriptRunner::add(const QStringList& lines) {
    // While a command is running, new lines only queue up. The next call to next() picks them up.
    Queue.append(lines);
    if (!Running)
        next();
}

void ScriptRunner::next() {
    while (!Queue.isEmpty()) {
        // Trimming first means indented comments and whitespace-only lines are skipped too.
        const QString line = Queue.takeFirst().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Running = true;
        run(line);
        return;
    }
    // This is the only place Running is cleared. "script done" is printed each time the queue
    // drains, not only once.
    Running = false;
    if (AnnounceDone)
        DevServer::say(QStringLiteral("script done"));
}

void ScriptRunner::finished() {
    // Through the event loop, so a long script never deepens the stack.
    QTimer::singleShot(0, this, &ScriptRunner::next);
}

void ScriptRunner::streamTo(quint16 port, const QString& file, const QString& what) {
    // An unreadable file still calls finished(), so the rest of the script keeps running.
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        DevServer::say(QStringLiteral("error: cannot read %1").arg(file));
        finished();
        return;
    }
    const QByteArray data = in.readAll();
    // The whole file is read into memory and sent as one message. The push then waits up to 10 s
    // for a 16-byte reply.
    Server.push(port, streamMessage(QByteArrayLiteral("Nirvo"), data), 16, 10000,
                [this, what, size = data.size()](bool delivered, const QByteArray& reply) {
                    DevServer::say(QStringLiteral("sent %1 bytes=%2 reply=\"%3\"")
                                       .arg(what)
                                       .arg(size)
                                       .arg(QString::fromLatin1(reply)));
                    // Delivery is not reported. The reply is printed as Latin-1 and is empty when
                    // nothing came back.
                    Q_UNUSED(delivered);
                    finished();
                });
}

void ScriptRunner::run(const QString& line) {
    // Because empty parts are skipped, extra spaces never shift an argument's position.
    const QStringList w = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString cmd = w.value(0).toLower();
    const auto& ports = Server.ports();
    // Builds the callback shared by the plain pushes: it prints the outcome and resumes the queue.
    const auto sent = [this](const QString& what) {
        return [this, what](bool delivered, const QByteArray&) {
            DevServer::say(delivered ? QStringLiteral("sent %1").arg(what)
                                     : QStringLiteral("not sent %1").arg(what));
            finished();
        };
    };

    // Presence commands are tried first and finish at once.
    if (RunPresenceCommand(Server, w)) {
        finished();
        return;
    }
    if (cmd == QLatin1String("up-status")) {
        // A missing or non-numeric argument gives 0. Values over 255 wrap in the cast, so 300
        // becomes 44.
        Server.UpStatus = quint8(w.value(1).toUInt());
    } else if (cmd == QLatin1String("up-phone")) {
        // AREA and NUMBER become the first and third members of Phone. The other two are
        // default-constructed.
        Server.UpServerPhone = Phone{w.value(1), {}, w.value(2), {}};
    } else if (cmd == QLatin1String("register-status")) {
        Server.RegisterStatus = quint8(w.value(1).toUInt());
    } else if (cmd == QLatin1String("user-id")) {
        Server.UserId = w.value(1).toInt();
    } else if (cmd == QLatin1String("notice")) {
        const qint32 number = w.value(1).toInt();
        const QString sound = w.value(4);
        // The sound file is streamed only after the notice was delivered. streamTo's own callback
        // then resumes the queue; in every other case finished() is called here.
        Server.push(ports.listen,
                    messageNotice(number, Phone{w.value(2), {}, w.value(3), {}}, nowAsDays()), 0,
                    1000, [this, number, sound, ports](bool delivered, const QByteArray&) {
                        DevServer::say(QStringLiteral("%1 notice %2")
                                           .arg(delivered ? QStringLiteral("sent")
                                                          : QStringLiteral("not sent"))
                                           .arg(number));
                        if (delivered && !sound.isEmpty())
                            streamTo(ports.voice, sound, QStringLiteral("voice"));
                        else
                            finished();
                    });
        return;
    } else if (cmd == QLatin1String("stream")) {
        streamTo(ports.voice, w.value(1), QStringLiteral("voice"));
        return;
    } else if (cmd == QLatin1String("picture")) {
        streamTo(ports.picture, w.value(1), QStringLiteral("picture"));
        return;
    } else if (cmd == QLatin1String("serverup")) {
        Server.push(ports.listen, serverUp(), 0, 1000, sent(QStringLiteral("serverup")));
        return;
    } else if (cmd == QLatin1String("text")) {
        Server.push(ports.listen, textMessage(rest(w, 1)), 0, 1000, sent(QStringLiteral("text")));
        return;
    } else if (cmd == QLatin1String("version")) {
        Server.push(ports.listen, version(w.value(1), w.value(2), quint8(w.value(3).toUInt())), 0,
                    1000, sent(QStringLiteral("version")));
        return;
    } else if (cmd == QLatin1String("call")) {
        // The push waits up to 600000 ms for 20 bytes. An answer is recognised only when at least
        // 20 bytes came back and their id is 69.
        Server.push(ports.listen, incomingCall(Phone{w.value(1), {}, w.value(2), {}}), 20, 600000,
                    [this](bool delivered, const QByteArray& answer) {
                        if (answer.size() >= 20 && id(answer) == 69)
                            DevServer::say(QStringLiteral("call-answer %1 size=%2 check=%3")
                                               .arg(byteAt(answer, 16))
                                               .arg(size(answer))
                                               .arg(check(answer)));
                        else
                            DevServer::say(delivered ? QStringLiteral("call-answer none")
                                                     : QStringLiteral("not sent call"));
                        finished();
                    });
        return;
    } else if (cmd == QLatin1String("callend")) {
        // Call-end and banner wait only 200 ms for the client to close.
        Server.push(ports.listen, incomingCallEnd(), 0, 200, sent(QStringLiteral("callend")));
        return;
    } else if (cmd == QLatin1String("banner")) {
        Server.push(ports.banner, commercial(rest(w, 1)), 0, 200, sent(QStringLiteral("banner")));
        return;
    } else if (cmd == QLatin1String("raw")) {
        const quint8 rawId = quint8(w.value(1).toUInt());
        const qint32 rawSize = w.value(2).toInt();
        // Without SENT, the body is SIZE-8 and never negative: "raw 70 20" sends 12 bytes and "raw
        // 70 4" sends none. Any count is capped at 1000000, and the header keeps the SIZE given.
        const qsizetype body = w.size() > 3 ? w.value(3).toLongLong() : std::max(0, rawSize - 8);
        Server.push(ports.listen, raw(rawId, rawSize, std::min<qsizetype>(body, 1000000)), 0, 200,
                    sent(QStringLiteral("raw %1").arg(rawId)));
        return;
    } else if (cmd == QLatin1String("wait")) {
        // The timer calls next() directly, so the delay replaces finished().
        QTimer::singleShot(w.value(1).toInt(), this, &ScriptRunner::next);
        return;
    } else if (cmd == QLatin1String("waitup")) {
        // Neither finished() nor a timer is called, so Running stays true and added lines only
        // queue until the clientUpAnswered handler resumes.
        WaitingForUp = true;
        return;
    } else if (cmd == QLatin1String("quit")) {
        DevServer::say(QStringLiteral("bye"));
        // exit() makes app.exec() return, so the rest of the queue never runs.
        QCoreApplication::exit(0);
        return;
    } else {
        DevServer::say(QStringLiteral("error: unknown command: %1").arg(line));
        finished();
        return;
    }
    // Only the settings branches fall through to this point.
    DevServer::say(QStringLiteral("set %1").arg(line)); // the settings commands above
    finished();
}
