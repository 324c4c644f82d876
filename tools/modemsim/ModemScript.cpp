/*
 * Turns script text into a lookup table that says what the far end does for each dialled number.
 * parse reads the text line by line, skipping comments and blank lines, and splits each entry at
 * its first blank into a dial string and an outcome with an optional delay. The "*" entry becomes
 * the outcome for any number not listed. outcomeFor applies the same normalisation as parse, so a
 * number dialled with blanks or lower-case letters finds its entry.
 */
#include "ModemScript.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
struct Name {
    const char* text;
    ModemOutcome::Kind kind;
};
// An outcome is recognised when the rest of the line starts with one of these names. Whatever
// follows the name is read as the delay.
constexpr Name Names[] = {
    {"CONNECT", ModemOutcome::Connect},        {"BUSY", ModemOutcome::Busy},
    {"NO DIALTONE", ModemOutcome::NoDialtone}, {"NO CARRIER", ModemOutcome::NoCarrier},
    {"NO ANSWER", ModemOutcome::NoAnswer},     {"SILENT", ModemOutcome::Silent},
    {"DELAYED", ModemOutcome::Delayed},        {"BLACKLISTED", ModemOutcome::Blacklisted},
};
} // namespace

// Every blank is dropped and every letter upper-cased, so " 555 12t4" becomes "55512T4".
QString ModemScript::normalise(const QString& dialString) {
    QString out;
    for (const QChar c : dialString)
        if (!c.isSpace())
            out.append(c.toUpper());
    return out;
}

std::optional<ModemScript> ModemScript::parse(const QString& text, QString* error) {
    ModemScript script;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // A "#" counts as a comment only at the start of a line or after a blank. This keeps a "#"
        // inside a dial string, such as "555#1", part of the number.
        const qsizetype hash = line.indexOf(QStringLiteral(" #"));
        if (line.trimmed().startsWith(QLatin1Char('#')))
            continue;
        if (hash >= 0)
            line.truncate(hash);
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        // The dial string ends at the first blank. In a script, a dial string must therefore be
        // written without blanks: "555 1234 CONNECT" reads as number "555" with the outcome "1234
        // CONNECT", which is rejected.
        const qsizetype gap = line.indexOf(QRegularExpression(QStringLiteral("\\s")));
        if (gap < 0) {
            if (error)
                *error = QStringLiteral("line %1: no outcome").arg(i + 1);
            return std::nullopt;
        }
        const QString number = line.left(gap);
        QString rest = line.mid(gap).trimmed().toUpper();
        ModemOutcome outcome;
        bool known = false;
        for (const Name& n : Names) {
            const QString name = QString::fromLatin1(n.text);
            if (rest.startsWith(name)) {
                outcome.kind = n.kind;
                rest = rest.mid(name.size()).trimmed();
                known = true;
                break;
            }
        }
        bool delayOk = true;
        // With nothing after the name, delayMs stays 0. For "555 BUSY 2000", rest is "2000" once
        // the name is cut off. For "555 CONNECTED", rest is "ED", toInt fails, and the line is
        // rejected.
        if (!rest.isEmpty())
            outcome.delayMs = rest.toInt(&delayOk);
        if (!known || !delayOk || outcome.delayMs < 0) {
            if (error)
                *error = QStringLiteral("line %1: cannot read \"%2\"").arg(i + 1).arg(line);
            return std::nullopt;
        }
        // If a number or "*" appears twice, the later line wins. Without a "*" line, unlisted
        // numbers get NO CARRIER with no delay.
        if (number == QLatin1String("*"))
            script.Otherwise = outcome;
        else
            script.Numbers.insert(normalise(number), outcome);
    }
    return script;
}

ModemOutcome ModemScript::outcomeFor(const QString& dialString) const {
    return Numbers.value(normalise(dialString), Otherwise);
}
