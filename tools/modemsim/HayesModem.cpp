/*
 * Emulates a Hayes-style AT modem on a byte stream. receive() routes bytes by mode: in command
 * modes it feeds a line editor that runs AT lines, and online it forwards data through data()
 * while watching for the +++ escape. A dial takes its outcome from the ModemScript for the dialled
 * number and reports it when DialTimer fires. endCall, lineClosed and remoteHangUp return the
 * modem to command mode. setMode is the only place the mode changes, and it emits callChanged only
 * when the call goes up or down. Registers S2, S3, S5 and S8 hold the escape character, line end,
 * backspace and pause length that the code uses.
 */
#include "HayesModem.h"

namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
} // namespace

HayesModem::HayesModem(ModemScript script, Options options, QObject* parent)
    : QObject(parent), Script(std::move(script)), Opts(options) {
    DialTimer.setSingleShot(true);
    GuardTimer.setSingleShot(true);
    connect(&DialTimer, &QTimer::timeout, this, &HayesModem::dialFinished);
    // This fires only if no data byte stopped the guard timer within guardMs of the third plus.
    connect(&GuardTimer, &QTimer::timeout, this, [this] {
        // Three pluses framed by silence: back to commands, the call stays up.
        Pluses = 0;
        setMode(Mode::OnlineCommand);
        Q_EMIT logLine(QStringLiteral("+++"));
        result("OK", 0);
    });
    // SinceData measures the silence since the last data byte, which the escape detection needs.
    SinceData.start();
    reset();
}

void HayesModem::reset() {
    Echo = true;
    Verbose = true;
    Quiet = false;
    XLevel = 4;
    Registers.fill(0);
    Registers[2] = '+';
    Registers[3] = '\r';
    Registers[4] = '\n';
    Registers[5] = 8;
    Registers[6] = 2;
    Registers[7] = 50;
    Registers[8] = 2;
    Registers[10] = 14;
    Registers[11] = 95;
    Registers[12] = 50;
    PulseDefault = false;
    // The profile runs as AT commands after every reset, at construction and on each Z. Results
    // are still emitted for commands such as S?.
    if (!Opts.profile.isEmpty() && !ApplyingProfile) {
        ApplyingProfile = true; // a Z in the profile must not reset again
        bool dialled = false;
        runCommands(Opts.profile, dialled);
        ApplyingProfile = false;
    }
}

void HayesModem::receive(const QByteArray& bytes) {
    if (State == Mode::Online) {
        dataBytes(bytes);
        return;
    }
    for (const char c : bytes) {
        // Only the first byte in a chunk aborts the dial. endCall leaves command mode, so the
        // bytes after it are read as commands.
        if (State == Mode::Dialling) {
            // Any key aborts a dial, and is not the start of a command.
            DialTimer.stop();
            endCall("NO CARRIER");
            Q_EMIT logLine(QStringLiteral("-- dial aborted"));
            continue;
        }
        // A command earlier in the same chunk (ATO) can put the modem online, so the rest of the
        // chunk goes out as data.
        if (State == Mode::Online) {
            dataBytes(QByteArray(1, c));
            continue;
        }
        commandByte(c);
    }
}

void HayesModem::setMode(Mode mode) {
    // Online and OnlineCommand both count as up, so switching between them with +++ or ATO emits
    // nothing. Dialling to Online emits true.
    const bool wasUp = State == Mode::Online || State == Mode::OnlineCommand;
    State = mode;
    const bool up = State == Mode::Online || State == Mode::OnlineCommand;
    if (up != wasUp)
        Q_EMIT callChanged(up);
}

void HayesModem::dataBytes(const QByteArray& bytes) {
    Q_EMIT data(bytes);
    // The escape counts only when silence comes before and after the three pluses.
    for (const char c : bytes) {
        // Example with guardMs 1000: after 1.2 s of silence, "+++" counts to 3 and starts the
        // guard timer. In "a+++" the first plus follows 'a' at once and is not counted. A fourth
        // plus makes 4, which stops the timer.
        const bool quietBefore = SinceData.elapsed() >= Opts.guardMs;
        if (c == char(Registers[2]) && (Pluses > 0 || quietBefore)) {
            ++Pluses;
        } else {
            Pluses = 0;
        }
        SinceData.restart();
    }
    if (Pluses == 3)
        GuardTimer.start(Opts.guardMs);
    else
        GuardTimer.stop();
}

void HayesModem::commandByte(char c) {
    // The line ends with S3. The line-end character is echoed, then the line runs, or an
    // overflowed line is logged with "..." and answered ERROR.
    if (c == char(Registers[3])) {
        const QByteArray line = Line;
        const bool overflow = Overflow;
        Line.clear();
        Overflow = false;
        if (Echo && !Opts.mute)
            Q_EMIT send(QByteArray(1, c));
        if (overflow) {
            Q_EMIT logLine(QString::fromLatin1(line) + QStringLiteral("..."));
            result("ERROR", 4);
            return;
        }
        runLine(line);
        return;
    }
    // A line feed is ignored, so CR LF ends a line only once.
    if (c == '\n')
        return;
    // Backspace is not echoed. Chopping an empty line leaves it empty.
    if (c == char(Registers[5])) {
        Line.chop(1);
        return;
    }
    if (Echo && !Opts.mute)
        Q_EMIT send(QByteArray(1, c));
    // Characters past MaxLine are still echoed but dropped, and the line ends in ERROR.
    if (Line.size() >= MaxLine) {
        Overflow = true;
        return;
    }
    Line.append(c);
    // "A/" repeats the last command at once.
    if (Line.size() == 2 && (Line[0] == 'A' || Line[0] == 'a') && Line[1] == '/') {
        Line.clear();
        runLine(LastCommand);
    }
}

void HayesModem::runLine(const QByteArray& raw) {
    // Blank lines produce no result at all.
    const QByteArray line = raw.trimmed();
    if (line.isEmpty())
        return;
    Q_EMIT logLine(QString::fromLatin1(line));
    // In mute mode lines are logged but never answered.
    if (Opts.mute)
        return;
    if (Opts.garbage) {
        // Garbage mode answers every line with this same fixed burst followed by 300 '%'
        // characters.
        Q_EMIT send(QByteArray("\r\n\x7f~}#\xff@ZZ 9\x01", 13) + QByteArray(300, '%') + "\r\n");
        return;
    }
    // The "AT" prefix is matched case-insensitively.
    if (line.size() < 2 || line.left(2).toUpper() != "AT") {
        result("ERROR", 4);
        return;
    }
    LastCommand = line;
    bool dialled = false;
    if (!runCommands(line.mid(2), dialled)) {
        result("ERROR", 4);
        return;
    }
    // A dial or an ATO produces its own result instead of OK.
    if (!dialled)
        result("OK", 0);
}

bool HayesModem::runCommands(const QByteArray& body, bool& dialled) {
    qsizetype i = 0;
    // Missing digits give 0, so "E" alone means E0. Reading stops once the value reaches 1000:
    // "S12345" reads 1234, leaves "5", and fails the reg > 255 test.
    const auto number = [&]() {
        int v = 0;
        bool any = false;
        while (i < body.size() && isDigit(body[i]) && v < 1000) {
            v = v * 10 + (body[i] - '0');
            ++i;
            any = true;
        }
        return any ? v : 0;
    };
    while (i < body.size()) {
        const char c = char(QChar::fromLatin1(body[i]).toUpper().toLatin1());
        ++i;
        switch (c) {
        case ' ':
            break;
        case 'Z':
            // Z stops any dial, ends the call without a result code, and resets. Commands after Z
            // in the same line still run.
            number();
            DialTimer.stop();
            setMode(Mode::Command);
            reset();
            break;
        case 'E':
            Echo = number() != 0;
            break;
        case 'V':
            Verbose = number() != 0;
            break;
        case 'Q':
            Quiet = number() != 0;
            break;
        case 'X': {
            const int x = number();
            // Returning false makes the whole line answer ERROR, but the commands before it in the
            // line have already taken effect.
            if (x > 4)
                return false;
            XLevel = x;
            break;
        }
        case 'H':
            number();
            // Hanging up only matters in online command mode. Elsewhere H is a no-op that still
            // ends in OK.
            if (State == Mode::OnlineCommand) {
                setMode(Mode::Command);
                Q_EMIT logLine(QStringLiteral("-- hung up"));
            }
            break;
        case 'P':
        case 'T':
            PulseDefault = c == 'P';
            break;
        case 'O':
            number();
            // O is valid only from online command mode. The rest of the line is ignored.
            if (State != Mode::OnlineCommand)
                return false;
            setMode(Mode::Online);
            SinceData.restart();
            result("CONNECT", 1);
            dialled = true; // the CONNECT is the answer
            return true;
        case 'S': {
            const int reg = number();
            if (reg > 255)
                return false;
            if (i < body.size() && body[i] == '?') {
                ++i;
                // Example: S3? prints "013". Numeric -1 forces the text form even after V0.
                resultText(QByteArray::number(Registers[reg]).rightJustified(3, '0'), -1);
            } else if (i < body.size() && body[i] == '=') {
                ++i;
                const int v = number();
                if (v > 255)
                    return false;
                // Values are limited to 0..255, and an S with neither ? nor = only reads its
                // number.
                Registers[reg] = v;
            }
            break;
        }
        case 'D':
            // Everything after D is the dial string. Dialling is refused while a call is held in
            // online command mode.
            if (State == Mode::OnlineCommand)
                return false;
            startDial(body.mid(i));
            dialled = true;
            return true;
        case '&':
            // '&' takes the next character and its number and ignores both.
            if (i < body.size())
                ++i;
            number();
            break;
        default:
            // Unknown letters are ignored along with their numbers. Any other character makes the
            // line an error.
            if (c >= 'A' && c <= 'Z') {
                number(); // a command this modem ignores, as many do
                break;
            }
            return false;
        }
    }
    return true;
}

void HayesModem::startDial(const QByteArray& raw) {
    QByteArray dial = raw.trimmed();
    // A trailing ';' makes the dial return OK in command mode after the pauses, without reporting
    // the script's outcome.
    StayInCommandMode = dial.endsWith(';');
    if (StayInCommandMode)
        dial.chop(1);
    int pauses = 0;
    QString number;
    PulseDial = PulseDefault;
    // Example: "T 9,,555" selects tone dialling and gives the number "9,,555" with 2 pauses.
    // Commas stay in the number looked up in the script.
    for (const char c : dial) {
        const char u = char(QChar::fromLatin1(c).toUpper().toLatin1());
        if (u == 'T' || u == 'P')
            PulseDial = u == 'P';
        if (u == 'T' || u == 'P' || u == 'W' || u == '@' || u == '!' || c == ' ')
            continue;
        if (c == ',')
            ++pauses;
        number.append(QLatin1Char(c));
    }
    Pending = Script.outcomeFor(number);
    setMode(Mode::Dialling);
    // Example: 2 pauses with S8=2 and msPerPauseSecond 1000 give 4000 ms, plus the outcome's
    // delayMs unless the dial ended with ';'.
    const qint64 wait = qint64(pauses) * Registers[8] * Opts.msPerPauseSecond +
                        (StayInCommandMode ? 0 : Pending.delayMs);
    // The timer never starts, so only receive() can end this dial.
    if (Pending.kind == ModemOutcome::Silent && !StayInCommandMode)
        return; // nothing is ever reported; only an abort ends this dial
    // The wait is capped at one day, so it fits the int that QTimer takes.
    DialTimer.start(int(qMin<qint64>(wait, 24LL * 3600 * 1000)));
}

void HayesModem::dialFinished() {
    if (StayInCommandMode) {
        setMode(Mode::Command);
        result("OK", 0);
        return;
    }
    // Blind dialling (X0, X1, X3) hears no dial tone; without busy detection (X0-X2) a busy line
    // ends as no carrier.
    if (Opts.pulseOnly && !PulseDial) {
        Q_EMIT logLine(QStringLiteral("-- tones not heard by a pulse exchange"));
        endCall("NO CARRIER");
        return;
    }
    switch (Pending.kind) {
    case ModemOutcome::Connect:
        setMode(Mode::Online);
        SinceData.restart();
        Pluses = 0;
        // X0 reports plain CONNECT and other levels report "CONNECT 33600". Both use numeric code
        // 1.
        if (XLevel == 0)
            result("CONNECT", 1);
        else
            resultText("CONNECT 33600", 1);
        return;
    case ModemOutcome::Busy:
        // BUSY is reported only at X3 and X4, and NO DIALTONE only at X2 and X4.
        endCall(XLevel >= 3 ? "BUSY" : "NO CARRIER");
        return;
    case ModemOutcome::NoDialtone:
        endCall(XLevel == 2 || XLevel == 4 ? "NO DIALTONE" : "NO CARRIER");
        return;
    case ModemOutcome::NoAnswer:
        endCall("NO ANSWER");
        return;
    case ModemOutcome::Delayed:
        endCall("DELAYED");
        return;
    case ModemOutcome::Blacklisted:
        endCall("BLACKLISTED");
        return;
    case ModemOutcome::NoCarrier:
    case ModemOutcome::Silent:
        endCall("NO CARRIER");
        return;
    }
}

void HayesModem::endCall(const char* text) {
    setMode(Mode::Command);
    Pluses = 0;
    GuardTimer.stop();
    // Maps the result text to its numeric code, for example "BUSY" to 7. Unknown text falls back
    // to 3.
    static const struct {
        const char* text;
        int code;
    } codes[] = {{"NO CARRIER", 3}, {"BUSY", 7},     {"NO DIALTONE", 6},
                 {"NO ANSWER", 8},  {"DELAYED", 24}, {"BLACKLISTED", 32}};
    int code = 3;
    for (const auto& c : codes)
        if (qstrcmp(c.text, text) == 0)
            code = c.code;
    result(text, code);
}

void HayesModem::lineClosed() {
    // The line is gone, so no result is sent. The modem only stops its timers, discards the
    // partial line, and returns to command mode.
    DialTimer.stop();
    GuardTimer.stop();
    Line.clear();
    if (State != Mode::Command)
        Q_EMIT logLine(QStringLiteral("-- line closed, call dropped"));
    else
        Q_EMIT logLine(QStringLiteral("-- line closed"));
    setMode(Mode::Command);
}

void HayesModem::remoteHangUp() {
    // A hang-up from the far end in command mode is ignored.
    if (State == Mode::Online || State == Mode::OnlineCommand || State == Mode::Dialling) {
        DialTimer.stop();
        Q_EMIT logLine(QStringLiteral("-- far end hung up"));
        endCall("NO CARRIER");
    }
}

void HayesModem::result(const char* verbose, int numeric) {
    resultText(QByteArray(verbose), numeric);
}

void HayesModem::resultText(const QByteArray& verbose, int numeric) {
    // Quiet and mute suppress every result. Example: after V0, CONNECT goes out as "1\r" and NO
    // CARRIER as "3\r".
    if (Quiet || Opts.mute)
        return;
    if (Verbose || numeric < 0)
        Q_EMIT send("\r\n" + verbose + "\r\n");
    else
        Q_EMIT send(QByteArray::number(numeric) + "\r");
}
