#pragma once

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <memory>

// The modem's serial port, opened for a call: exclusively (no other program may hold it: an
// exclusive open, a flock or a live UUCP lock file in /var/lock all count), raw, dropping DTR
// when closed. The modem's replies come as lines; nothing received is kept beyond one bounded
// line.
class ModemPort : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype MaxLine = 256;

    explicit ModemPort(QObject* parent = nullptr);
    ~ModemPort() override;

    // 0, or DialupError::NoSuchDevice / PortInUse; `detail` says why.
    int open(const QString& path, int speed, QString* detail = nullptr);
    bool isOpen() const { return Fd >= 0; }
    int fd() const { return Fd; }
    // False when the modem did not take the bytes within a second.
    bool write(const QByteArray& bytes);
    // Another program (pppd) reads the line from now on.
    void stopReading();
    // Drops DTR, which makes a modem hang up.
    void close();

    // True when a UUCP lock file names a live process other than this one for `path`.
    static bool lockedByOtherProgram(const QString& path, const QString& lockDir);

Q_SIGNALS:
    void lineReceived(const QByteArray& line);
    // The port failed or its device went away.
    void failed();

private:
    void readAvailable();

    int Fd = -1;
    std::unique_ptr<QSocketNotifier> Notifier;
    QByteArray Pending;
    bool Overlong = false;
    quint64 Opens = 0; // tells a listener's re-open from the line being read
};
