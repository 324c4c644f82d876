#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <QString>

#include <memory>

// The modem's end of a pseudo-terminal: the master side, with the slave side reached by its path
// (and a link to it). Nothing keeps the slave open here, so the program at the other end closing
// it is seen (as a modem sees DTR drop). Opens and closes of the slave are counted through
// inotify, so even a close followed at once by a new open is seen; while no one holds the line
// the master is not read, because it then reports a hang-up without end.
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
    // Closes the master and opens a new line: to the holders of the old one the carrier was
    // lost (a pseudo-terminal's only way to say so); the next call is on the new one.
    bool reopen(QString* error);

Q_SIGNALS:
    void received(const QByteArray& bytes);
    void opened();
    void closed();

private:
    void readMaster();
    void readOpensAndCloses();
    void setHolders(int n);

    int Master = -1;
    int Inotify = -1;
    QString SlavePath;
    int Holders = 0;
    std::unique_ptr<QSocketNotifier> Notifier;
    std::unique_ptr<QSocketNotifier> OpenCloseNotifier;
};
