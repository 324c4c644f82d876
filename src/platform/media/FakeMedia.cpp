/*
 * A test double for the message player that records each call in `calls` and keeps its state in
 * plain fields a test can set and read. open() decides failure from openError, then from whether
 * the file exists, then from noDevice. play, pause, stop and seek act only on these flags and on
 * Position. notify() is only ever posted through notifyLater, which stamps it with the current
 * Generation. A close() or a reopen before the event loop turns therefore drops it.
 */
#include "platform/media/FakeMedia.h"

#include <QFileInfo>
#include <QTimer>

bool FakeMedia::open(QString* errorText) {
    close();
    calls.append(QStringLiteral("open ") + fileName());
    QString error = openError;
    if (error.isEmpty() && !QFileInfo(fileName()).isFile())
        error = QStringLiteral("The file \"%1\" does not exist.").arg(fileName());
    // DeviceFailed is set only when nothing else failed, so a missing file is never reported as a
    // missing sound device.
    DeviceFailed = error.isEmpty() && noDevice;
    if (DeviceFailed)
        error = QStringLiteral("No audio output device");
    if (!error.isEmpty()) {
        if (errorText)
            *errorText = error;
        return false;
    }
    Open = true;
    Position = 0;
    return true;
}

void FakeMedia::play() {
    calls.append(QStringLiteral("play"));
    Playing = Open;
}

void FakeMedia::stop() {
    calls.append(QStringLiteral("stop"));
    if (Playing)
        notifyLater();
    Playing = false;
}

void FakeMedia::close() {
    if (!Open)
        return;
    calls.append(QStringLiteral("close"));
    Open = false;
    Playing = false;
    Position = 0;
    ++Generation;
}

void FakeMedia::pause() {
    calls.append(QStringLiteral("pause"));
    Playing = false;
}

void FakeMedia::seek(qint64 ms) {
    calls.append(QStringLiteral("seek %1").arg(ms));
    if (!Open)
        return;
    Position = qBound<qint64>(0, ms, length);
    Q_EMIT positionChanged(Position);
}

void FakeMedia::setPosition(qint64 ms) {
    Position = ms;
    Q_EMIT positionChanged(ms);
}

void FakeMedia::finishPlaying() {
    if (!Playing)
        return;
    Playing = false;
    notifyLater();
}

void FakeMedia::notifyLater() {
    QTimer::singleShot(0, this, [this, generation = Generation] {
        if (generation == Generation)
            Q_EMIT notify();
    });
}
