#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <memory>

// The modem's end of a pseudo-terminal: the master side, with the slave side reached by its path
// (and a link to it). Nothing keeps the slave open here, so the program at the other end closing
// it is seen (as a modem sees DTR drop); while no one holds it, the line is watched by a timer,
// because the master then reports a hang-up without end.
class PtyLine : public QObject {
    Q_OBJECT
public:
    explicit PtyLine(QObject* parent = nullptr);
    ~PtyLine() override;

    bool open(QString* error);
    QString slavePath() const { return SlavePath; }
    void write(const QByteArray& bytes);
    // Closes the master: to the other end the modem is gone.
    void close();

Q_SIGNALS:
    void received(const QByteArray& bytes);
    void opened();
    void closed();

private:
    void readMaster();
    void watchForOpen();

    int Master = -1;
    QString SlavePath;
    bool PeerOpen = false;
    std::unique_ptr<QSocketNotifier> Notifier;
    QTimer Watch;
};
