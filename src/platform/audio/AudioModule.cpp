/*
 * Loads the sound module once, on demand, and wraps its devices in the program's ring and message
 * players. devices() keeps one process-wide state: the first call resolves the module's entry, and
 * later calls return the same maker, or null, without trying again until setFile() resets that
 * state. Each player makes its device from that maker on first use and hands every call on to it,
 * answering with nothing, zero or false while no device exists.
 */
#include "platform/audio/AudioModule.h"

#include "core/ActivityLog.h"
#include "platform/audio/AudioDevices.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QTimer>

namespace {

// Process-wide load state; Tried stays true after a failed load, so the attempt and its log line
// happen once per file.
struct ModuleState {
    QString File;
    bool Tried = false;
    QString Error;
    AudioDeviceMaker* Maker = nullptr;
};

ModuleState& state() {
    static ModuleState s;
    return s;
}

// Handed to the module as its log function, a plain function pointer, so the module's lines end up
// in the program's activity log.
void logFromModule(const QString& text) {
    WriteLog(text);
}

} // namespace

namespace AudioModule {

QString file() {
    const ModuleState& s = state();
    if (!s.File.isEmpty())
        return s.File;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/nirvo-audio.so");
}

void setFile(const QString& path) {
    // A module already loaded stays loaded (its devices may still be in use); the next devices
    // come from the new file.
    ModuleState& s = state();
    // Resetting the whole state clears Tried, Error and Maker, so the next devices() loads the new
    // file; an empty path sends file() back to the default.
    s = ModuleState();
    s.File = path;
}

AudioDeviceMaker* devices() {
    ModuleState& s = state();
    if (s.Tried)
        return s.Maker;
    // Set before loading, so a failure is not tried again on later calls.
    s.Tried = true;
    // Never unloaded: the devices it makes may live until the process ends.
    QLibrary library(file());
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    auto entry = reinterpret_cast<AudioEntryFunction>(library.resolve(NIRVO_AUDIO_ENTRY));
    if (entry)
        s.Maker = entry(&logFromModule);
    // Covers both a missing entry symbol and an entry that returned null; in the second case
    // errorString() may be empty, hence the fixed text.
    if (!s.Maker) {
        s.Error = library.errorString();
        if (s.Error.isEmpty())
            s.Error = QStringLiteral("the module made no devices");
        WriteLog(QStringLiteral("The sound module %1 cannot be loaded: %2").arg(file(), s.Error));
    }
    return s.Maker;
}

QString loadError() {
    return state().Error;
}

} // namespace AudioModule

ModuleSoundPlayer::ModuleSoundPlayer(QObject* parent) : SoundPlayer(parent) {}

ModuleSoundPlayer::~ModuleSoundPlayer() = default;

void ModuleSoundPlayer::play(const QString& wavPath) {
    // The ring device is made on the first play; its callback captures this, and the device is
    // owned by this player.
    if (!Device) {
        if (AudioDeviceMaker* maker = AudioModule::devices())
            Device = maker->newRing([this] { Q_EMIT finished(); });
    }
    if (Device) {
        Device->play(wavPath);
        return;
    }
    // Nothing can be heard; the ring is over at once, but never inside the caller's play().
    QTimer::singleShot(0, this, [this] { Q_EMIT finished(); });
}

ModuleMedia::ModuleMedia(QObject* parent) : Media(parent) {}

ModuleMedia::~ModuleMedia() = default;

bool ModuleMedia::open(QString* errorText) {
    // Made on the first open; the Speed and Levelling remembered so far are applied at once, since
    // setters called earlier had no device to reach.
    if (!Device) {
        if (AudioDeviceMaker* maker = AudioModule::devices())
            Device = maker->newMessagePlayer([this] { Q_EMIT notify(); },
                                             [this](qint64 ms) { Q_EMIT positionChanged(ms); });
        if (Device) {
            Device->setSpeed(Speed);
            Device->setLevelling(Levelling);
        }
    }
    // errorText may be null; the reason given is the module's load error.
    if (!Device) {
        if (errorText)
            *errorText =
                QStringLiteral("The sound module cannot be loaded: ") + AudioModule::loadError();
        return false;
    }
    // fileName() is the path set on the Media base before open() is called.
    return Device->open(fileName(), errorText);
}

void ModuleMedia::play() {
    if (Device)
        Device->play();
}

void ModuleMedia::stop() {
    if (Device)
        Device->stop();
}

void ModuleMedia::close() {
    if (Device)
        Device->close();
}

bool ModuleMedia::isOpen() const {
    return Device && Device->isOpen();
}

void ModuleMedia::pause() {
    if (Device)
        Device->pause();
}

bool ModuleMedia::isPaused() const {
    return Device && Device->isPaused();
}

void ModuleMedia::seek(qint64 ms) {
    if (Device)
        Device->seek(ms);
}

// Without a device, position and duration read 0, while isOpen, isPaused and soundDeviceMissing
// read false.
qint64 ModuleMedia::position() const {
    return Device ? Device->position() : 0;
}

qint64 ModuleMedia::duration() const {
    return Device ? Device->duration() : 0;
}

void ModuleMedia::setSpeed(double speed) {
    Speed = speed;
    if (Device)
        Device->setSpeed(speed);
}

void ModuleMedia::setLevelling(bool on) {
    Levelling = on;
    if (Device)
        Device->setLevelling(on);
}

bool ModuleMedia::soundDeviceMissing() const {
    return Device && Device->soundDeviceMissing();
}
