#pragma once

#include <QObject>
#include <QString>

// The message player: one wave file open at a time, played asynchronously. notify() is raised
// once playing has ended or was stopped. A file that is closed, or replaced by opening another,
// raises nothing more, so a late notification can never end the playing of the next message.
class Media : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~Media() override;

    void setFileName(const QString& path) { FileName = path; }
    QString fileName() const { return FileName; }

    // Opens fileName(), closing any file still open. False, with the device's text, when the
    // file does not exist or cannot be played.
    virtual bool open(QString* errorText) = 0;
    virtual void play() = 0;
    virtual void stop() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Beyond open, play, stop and close: a pause that play() resumes, a place in the open file
    // (milliseconds of the recording, whatever the speed), the speed with the pitch kept, and
    // loudness levelling. Speed and levelling hold for every file opened later too.
    virtual void pause() = 0;
    virtual bool isPaused() const = 0;
    virtual void seek(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual void setSpeed(double speed) = 0;
    virtual void setLevelling(bool on) = 0;
    // The last open() or play() failed, or playing ended, because no sound output works.
    virtual bool soundDeviceMissing() const { return false; }

Q_SIGNALS:
    void notify();
    // While playing, a few times a second, and after every seek.
    void positionChanged(qint64 ms);

private:
    QString FileName;
};
