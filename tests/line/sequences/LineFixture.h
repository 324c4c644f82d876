#pragma once

#include "core/ActivityLog.h"
#include "core/Commands.h"
#include "core/TimeSource.h"
#include "line/sequences/TelephoneLine.h"
#include "line/state/LineState.h"
#include "line/view/FakeLinePresence.h"
#include "line/view/RecordingLineView.h"
#include "platform/dialup/FakeDialupLink.h"
#include "platform/registry/MemoryRegistry.h"
#include "platform/serial/FakeSerialPorts.h"
#include "support/FakeMessenger.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

// A dial-up link that plays scripted progress for each number dialled and notes, in the program's
// nominal time, when each dial started and when it was hung up.
class ScriptedLink : public FakeDialupLink {
public:
    struct Event {
        int atMs; // nominal milliseconds after the dial started
        int state;
        int error;
    };

    explicit ScriptedLink(const TimeSource& time) : Time(time) {}

    QMap<QString, QList<Event>> script; // by the number dialled
    QList<quint32> dialTicks;
    QList<quint32> hangUpTicks;
    std::function<void(const QString& number)> onDial;
    std::function<void()> onHangUp;

    int dial(const QString& entry, const QString& phoneNumber, const QString& userName,
             const QString& password) override {
        dialTicks.append(Time.tickCount());
        if (onDial)
            onDial(phoneNumber);
        const int result = FakeDialupLink::dial(entry, phoneNumber, userName, password);
        if (result == 0) {
            const int dialNo = dials.size();
            for (const Event& e : script.value(phoneNumber))
                QTimer::singleShot(Time.realMs(e.atMs), this, [this, e, dialNo] {
                    // Progress of a call that was hung up meanwhile no longer arrives.
                    if (holding && dials.size() == dialNo)
                        emitProgress(e.state, e.error);
                });
        }
        return result;
    }
    void hangUp() override {
        hangUpTicks.append(Time.tickCount());
        if (onHangUp)
            onHangUp();
        FakeDialupLink::hangUp();
    }
    // Nominal milliseconds from the start of dial `i` to the hang-up that followed it.
    quint32 heldMs(int i) const { return TimeSource::elapsed(dialTicks[i], hangUpTicks[i]); }

private:
    const TimeSource& Time;
};

class FakeCommands : public CommandSwitch {
public:
    QMap<Command, bool> enabled;
    std::function<void(Command, bool)> onChange;
    void setCommandEnabled(Command command, bool on) override {
        enabled[command] = on;
        if (onChange)
            onChange(command, on);
    }
    bool isCommandEnabled(Command command) const override { return enabled.value(command); }
};

// The registry in memory, which can be made to refuse every change as a store whose file cannot
// be written (a full disk) does.
class RefusableRegistry : public MemoryRegistry {
public:
    bool refusing = false;

protected:
    bool changed() override {
        if (refusing)
            reportWriteFailure(QStringLiteral("No space left on device"));
        return !refusing;
    }
};

// The line over fakes, with the program's clock running `speed` times as fast as the wall clock
// (fast for the behaviour, slower where a test measures the durations closely).
class LineFixture : public testing::Test {
protected:
    explicit LineFixture(double speed = 100) : time(speed) {}
    static inline const QString AppKey = QStringLiteral("Software\\Nirvo\\Application");
    static inline const QString UserKey = QStringLiteral("Software\\Nirvo\\User");

    void SetUp() override {
        ASSERT_TRUE(log.open(dir.filePath(QStringLiteral("log.txt"))));
        InstallActivityLog(&log);
        registry.openKey(AppKey, true);
        registry.openKey(UserKey, true);
        settings.Follow_Me_Dialup = QStringLiteral("72");
        settings.Follow_Me_Hangup = QStringLiteral("73");
        settings.ServerNumber = QStringLiteral("123");
        link.entryNumbers.insert(QStringLiteral("ISP"), QStringLiteral("03 1234567"));
        link.params.insert(QStringLiteral("ISP"),
                           {QStringLiteral("joe"), QStringLiteral("secret"), {}, {}});
        for (int n = 1; n <= 5; ++n)
            ports.present.insert(n);
    }
    void TearDown() override {
        line.reset();
        lineState.reset();
        InstallActivityLog(nullptr);
    }
    // Built on first use, so that a test can prepare the registry the line starts from.
    TelephoneLine& tl() {
        if (!lineState)
            lineState = std::make_unique<LineState>(registry);
        if (!line)
            line = std::make_unique<TelephoneLine>(TelephoneLine::Parts{
                link, ports, shownBy ? *shownBy : view, commands, registry, messenger, time,
                presence, *lineState, [this]() -> const LiveSettings& { return settings; }});
        return *line;
    }
    LineSequences& seq() { return tl().Sequences; }
    FollowMe& followMe() { return tl().Forwarding; }
    LineState& state() {
        tl();
        return *lineState;
    }
    QByteArray logText() const {
        QFile f(dir.filePath(QStringLiteral("log.txt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList dialled() const {
        QStringList numbers;
        for (const auto& d : link.dials)
            numbers.append(d.phoneNumber);
        return numbers;
    }
    QStringList captions() const {
        QStringList c;
        for (const auto& s : messenger.shown)
            c.append(s.caption);
        return c;
    }
    std::optional<QString> followMeValue() const {
        return registry.readString(AppKey, QStringLiteral("Follow_Me"));
    }

    QTemporaryDir dir;
    ActivityLog log;
    TimeSource time;
    ScriptedLink link{time};
    FakeSerialPorts ports;
    RecordingLineView view;
    LineView* shownBy = nullptr; // the windows, where a test shows the line in them
    FakeCommands commands;
    RefusableRegistry registry;
    FakeMessenger messenger;
    FakeLinePresence presence;
    LiveSettings settings;
    std::unique_ptr<LineState> lineState;
    std::unique_ptr<TelephoneLine> line;
};
