#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class AppMessenger;
class CommandSwitch;
class Media;
class Registry;

// Keeps the Play and Stop commands in step with the message player. The window does what needs
// its widgets (which item is selected, repainting the list); this class does the rest: pausing,
// seeking, the speed and levelling the user chose, and the place reached in each message.
class MessagePlayback : public QObject {
    Q_OBJECT
public:
    // Listens to the player's notify() for the end of playing.
    MessagePlayback(Media& media, CommandSwitch& commands, AppMessenger& messenger,
                    QObject* parent = nullptr);

    // Disables Play, opens the wave file in place of any open one and starts it (where it was
    // left earlier in this run), enables Stop, then calls markRead. When the file cannot be
    // opened the player's error is shown and false is returned: markRead is not called, Stop
    // stays disabled and Play stays disabled (the list's selection rules enable it again). When
    // no sound output works that is said once a run, and Play is left on to try again.
    bool PlayMessage(const QString& wavPath, const std::function<void()>& markRead);

    // The player has finished or was stopped: Stop off, Play on, player closed.
    void MediaNotify();

    // The Stop command: stops and closes the player at once; Stop off, Play on. The message
    // starts from its beginning when played again.
    void StopPlaying();

    // Open, whether playing or paused.
    bool isPlaying() const { return !OpenFile.isEmpty(); }
    bool isPaused() const;
    QString openFile() const { return OpenFile; }

    // Pauses a playing message or goes on with a paused one; false when none is open.
    bool TogglePause();
    // Moves within the open message (clamped to it); nothing when none is open.
    void SeekTo(qint64 ms);
    void SeekBy(qint64 deltaMs);
    qint64 position() const;
    qint64 duration() const;

    // The speeds offered, 1 first; a speed not among them is taken as the nearest.
    static QList<double> speeds() { return {1.0, 1.25, 1.5, 2.0}; }
    void setSpeed(double speed);
    double speed() const { return Speed; }
    void setLevelling(bool on);
    bool levelling() const { return Levelling; }
    // Speed and levelling are read from and kept in the registry from now on.
    void usePreferences(Registry& registry);

    // Where the message was left when another took its place (0: from the start).
    qint64 keptPlace(const QString& wavPath) const { return Places.value(wavPath, 0); }
    bool soundDeviceMissing() const { return NoDevice; }

    // Caption of the box that reports a file the player cannot open.
    static QString errorCaption() { return QStringLiteral("Nirvo"); }
    static QString noDeviceText();
    // "0:42", or "1:02:03" from an hour on.
    static QString TimeText(qint64 ms);
    // "0:42 / 1:57".
    static QString PositionText(qint64 positionMs, qint64 durationMs);

    static constexpr qint64 SeekStepMs = 5000;

Q_SIGNALS:
    // Opened, paused, resumed, ended or stopped.
    void stateChanged();
    void positionChanged(qint64 ms);
    void speedChanged(double speed);
    void levellingChanged(bool on);
    // No sound output works (told once; the window may show it for good).
    void soundDeviceMissingChanged(bool missing);

private:
    // Remembers where the open message was left, before `next` takes its place.
    void keepPlace(const QString& next);
    void setNoDevice(bool missing);
    void tellNoDevice(const QString& detail);
    void savePreferences();

    Media& Player;
    CommandSwitch& Commands;
    AppMessenger& Messenger;
    Registry* Prefs = nullptr;
    QString OpenFile;
    QHash<QString, qint64> Places;
    double Speed = 1.0;
    bool Levelling = false;
    bool NoDevice = false;
    bool ToldNoDevice = false;
};
