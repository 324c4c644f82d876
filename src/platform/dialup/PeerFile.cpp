/*
 * Reads a pppd peer file into a PeerFile. words() splits the text shell-fashion, and parse() picks
 * out the device, the speed, the user name and the options that are on the two allow-lists.
 * parse() then splits the connect command to find chat's arguments, and scans the chat script
 * (from a file through readChat, or given inline) for the modem setup commands and the number to
 * dial. Words holding control characters are dropped at each stage, and quote() writes a value
 * back as a double-quoted pppd word.
 */
#include "PeerFile.h"

#include <QSet>

namespace {
// A line end or other control character in a word (an unclosed quote swallows the rest of the
// file) would become a second command to the modem or a second option line: such a word is
// not taken.
bool hasControl(const QString& word) {
    return std::any_of(word.begin(), word.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// Options a normal user may hand pppd that shape the link, not the dial or the privileges.
const QSet<QString>& passedFlags() {
    static const QSet<QString> flags = {
        QStringLiteral("noipdefault"),
        QStringLiteral("defaultroute"),
        QStringLiteral("usepeerdns"),
        QStringLiteral("novj"),
        QStringLiteral("novjccomp"),
        QStringLiteral("nobsdcomp"),
        QStringLiteral("nodeflate"),
        QStringLiteral("noccp"),
        QStringLiteral("noaccomp"),
        QStringLiteral("nopcomp"),
        QStringLiteral("crtscts"),
        QStringLiteral("nocrtscts"),
        QStringLiteral("noipv6"),
        QStringLiteral("+ipv6"),
        QStringLiteral("ipcp-accept-local"),
        QStringLiteral("ipcp-accept-remote"),
        QStringLiteral("refuse-eap"),
        QStringLiteral("refuse-chap"),
        QStringLiteral("refuse-mschap"),
        QStringLiteral("refuse-mschap-v2"),
        QStringLiteral("refuse-pap"),
        // Whether pppd watches the modem's carrier line (modem) or ignores it (local).
        QStringLiteral("local"),
        QStringLiteral("modem"),
    };
    return flags;
}
const QSet<QString>& passedWithValue() {
    static const QSet<QString> options = {
        QStringLiteral("asyncmap"),
        QStringLiteral("mtu"),
        QStringLiteral("mru"),
        QStringLiteral("lcp-echo-interval"),
        QStringLiteral("lcp-echo-failure"),
        QStringLiteral("remotename"),
        QStringLiteral("idle"),
        QStringLiteral("holdoff"),
    };
    return options;
}

bool isDigits(const QString& w) {
    // The empty word fails, and so does any word over seven digits, so 460800 can be a speed but
    // an eight-digit word cannot.
    if (w.isEmpty() || w.size() > 7)
        return false;
    for (const QChar c : w)
        if (!c.isDigit())
            return false;
    return true;
}

// The number of an ATD command: what follows ATD and its T or P.
QString dialNumber(const QString& command) {
    // mid(3) drops "ATD", and then a T or P is dropped too: "ATDT5551234" gives "5551234", and
    // "ATD5551234" gives the same.
    QString rest = command.mid(3);
    if (rest.startsWith(QLatin1Char('T'), Qt::CaseInsensitive) ||
        rest.startsWith(QLatin1Char('P'), Qt::CaseInsensitive))
        rest = rest.mid(1);
    return rest.trimmed();
}

struct ChatScan {
    QString number;
    QStringList setup;
    bool sawDial = false;
    bool pulse = false;
};

// Chat scripts are expect/send pairs; the AT commands are among the words. Key words (ABORT,
// TIMEOUT, SAY, ...) take one argument, which is skipped.
void scanChatWords(const QStringList& words, ChatScan& scan, const QString& tNumber) {
    static const QSet<QString> keyWords = {
        QStringLiteral("ABORT"), QStringLiteral("CLR_ABORT"), QStringLiteral("TIMEOUT"),
        QStringLiteral("SAY"),   QStringLiteral("REPORT"),    QStringLiteral("CLR_REPORT"),
        QStringLiteral("ECHO"),  QStringLiteral("HANGUP"),
    };
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QString& w = words[i];
        // The word after a key word is its argument, as in "ABORT BUSY" or "TIMEOUT 30", so BUSY
        // is never taken for a command.
        if (keyWords.contains(w)) {
            ++i;
            continue;
        }
        if (!w.startsWith(QStringLiteral("AT"), Qt::CaseInsensitive))
            continue;
        if (w.startsWith(QStringLiteral("ATD"), Qt::CaseInsensitive)) {
            // Only the first ATD counts; AT words after it are neither setup nor a second number.
            if (scan.sawDial)
                continue;
            scan.sawDial = true;
            scan.pulse = w.size() > 3 && w[3].toUpper() == QLatin1Char('P');
            QString number = dialNumber(w);
            // Chat writes \T for the number given with -T. The backslash survives here because
            // words() was called without escapes.
            number.replace(QStringLiteral("\\T"), tNumber);
            scan.number = number;
        } else if (!scan.sawDial) {
            scan.setup.append(w);
        }
    }
}
} // namespace

QStringList PeerFile::words(const QString& text, bool backslashEscapes) {
    QStringList out;
    QString word;
    bool inWord = false;
    QChar quote;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // Inside quotes, spaces and '#' are kept, and the closing quote ends only the quote: ab"c
        // d"e is the single word "abc de".
        if (!quote.isNull()) {
            if (c == quote) {
                quote = QChar();
            } else if (backslashEscapes && c == QLatin1Char('\\') && i + 1 < text.size()) {
                word.append(text[++i]);
            } else {
                word.append(c);
            }
            continue;
        }
        // '#' starts a comment only at the start of a word, so "a#b" keeps its '#'.
        if (c == QLatin1Char('#') && !inWord) {
            while (i < text.size() && text[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c.isSpace()) {
            if (inWord)
                out.append(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        // The quote mark itself is not kept, but inWord is already set, so "" yields an empty
        // word.
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (backslashEscapes && c == QLatin1Char('\\') && i + 1 < text.size()) {
            word.append(text[++i]);
        } else {
            word.append(c);
        }
    }
    if (inWord)
        out.append(word); // an unclosed quote ends with the text
    return out;
}

std::optional<QString> PeerFile::quote(const QString& word) {
    // Each quote mark or backslash gets a backslash in front: a"b becomes "a\"b". A control
    // character gives nullopt, and parse() then drops that option.
    QString out = QStringLiteral("\"");
    for (const QChar c : word) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return std::nullopt;
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        out.append(c);
    }
    return out + QLatin1Char('"');
}

PeerFile PeerFile::parse(const QString& text,
                         const std::function<std::optional<QString>(const QString&)>& readChat) {
    PeerFile peer;
    const QStringList w = words(text);
    QString connect;
    for (qsizetype i = 0; i < w.size(); ++i) {
        const QString& word = w[i];
        // A key word as the last word has no value. "connect" or "user" at the end is then matched
        // by none of the branches below, so it is ignored.
        const bool hasValue = i + 1 < w.size();
        if (word == QLatin1String("connect") && hasValue) {
            connect = w[++i];
        } else if (word == QLatin1String("user") && hasValue) {
            if (const QString& name = w[++i]; !hasControl(name))
                peer.userName = name;
        } else if (passedWithValue().contains(word) && hasValue) {
            // When the value is refused, i still steps past it, so the value is never read as a
            // device or a speed.
            if (const auto v = quote(w[i + 1]))
                peer.linkOptions.append(word + QLatin1Char(' ') + *v);
            ++i;
        } else if (passedFlags().contains(word)) {
            peer.linkOptions.append(word);
        } else if (hasControl(word)) {
            continue;
        } else if (word.startsWith(QLatin1Char('/'))) {
            peer.device = word;
        } else if (word.startsWith(QStringLiteral("tty"))) {
            peer.device = QStringLiteral("/dev/") + word;
        } else if (isDigits(word)) {
            peer.speed = word.toInt();
        }
    }
    if (connect.isEmpty())
        return peer;

    // The connect line is a shell command; its chat call carries -T, -f and maybe the script.
    const QStringList cw = words(connect, false);
    QString tNumber;
    QString chatFile;
    QStringList inline_;
    qsizetype chatAt = -1;
    for (qsizetype i = 0; i < cw.size(); ++i) {
        // Words before chat (a shell builtin, say) are skipped. Chat is found by its bare name or
        // by a path ending in /chat.
        if (chatAt < 0) {
            if (cw[i] == QLatin1String("chat") || cw[i].endsWith(QStringLiteral("/chat")))
                chatAt = i;
            continue;
        }
        const QString& a = cw[i];
        // These options each take an argument. Only the -T and -f values are kept, and the values
        // of -U, -t and -r are passed over.
        if ((a == QLatin1String("-T") || a == QLatin1String("-f") || a == QLatin1String("-U") ||
             a == QLatin1String("-t") || a == QLatin1String("-r")) &&
            i + 1 < cw.size()) {
            if (a == QLatin1String("-T"))
                tNumber = cw[i + 1];
            else if (a == QLatin1String("-f"))
                chatFile = cw[i + 1];
            ++i;
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1 && inline_.isEmpty()) {
            continue; // -v, -V, -e, -E, -s, -S
        } else {
            inline_.append(a);
        }
    }
    ChatScan scan;
    // A readable chat file is scanned first. The inline words are scanned only when the file gave
    // no ATD.
    if (!chatFile.isEmpty() && readChat) {
        if (const auto script = readChat(chatFile))
            scanChatWords(words(*script, false), scan, tNumber);
    }
    if (!scan.sawDial)
        scanChatWords(inline_, scan, tNumber);
    peer.modemSetup = scan.setup;
    // Only a pulse dial sets dialCommand; otherwise dialCommand keeps the value it already had.
    if (scan.pulse)
        peer.dialCommand = QStringLiteral("ATDP");
    peer.modemSetup.removeIf(hasControl);
    // With no ATD command anywhere, the -T value is the phone number. With one, the number is the
    // ATD's, with \T already replaced.
    peer.phoneNumber = scan.sawDial ? scan.number : tNumber;
    if (hasControl(peer.phoneNumber))
        peer.phoneNumber.clear();
    return peer;
}
