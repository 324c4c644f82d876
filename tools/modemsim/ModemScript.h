#pragma once

#include <QHash>
#include <QString>
#include <optional>

// What the far end does when a number is dialled. Script lines are
//     <dial string>  <outcome>  [delay ms]
// with outcomes CONNECT, BUSY, NO DIALTONE, NO CARRIER, NO ANSWER, DELAYED and BLACKLISTED
// (each reported after the delay; the last two are the refusals of modems that limit redials)
// and SILENT (no result at all until the caller gives up). "*" is the outcome for every
// number not listed. Blanks inside a dial string are not part of it, as for the modem.
struct ModemOutcome {
    enum Kind { Connect, Busy, NoDialtone, NoCarrier, NoAnswer, Silent, Delayed, Blacklisted };
    Kind kind = NoCarrier;
    int delayMs = 0;
};

class ModemScript {
public:
    // Parses script text; nullopt and a reason for a line it cannot read.
    static std::optional<ModemScript> parse(const QString& text, QString* error = nullptr);

    // The outcome for a dial string (without the dial command and its T/P), blanks ignored.
    ModemOutcome outcomeFor(const QString& dialString) const;

    static QString normalise(const QString& dialString);

private:
    QHash<QString, ModemOutcome> Numbers;
    ModemOutcome Otherwise;
};
