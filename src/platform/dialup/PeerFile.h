#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// What the adapter takes from a PPP peer file (/etc/ppp/peers/<entry>) in the forms Debian's
// tools write:
//   - the telephone number: the "-T number" of the chat command on the `connect` line, else the
//     number of the first ATD command of its chat script (the file after "-f", or the script
//     written inline on the `connect` line); "\T" in that command stands for the "-T" number;
//   - the modem set-up: the other AT commands of the chat script, in order (e.g. "ATZ");
//   - how the number is dialled: "ATDP" (pulse) when the script's dial command says P, else
//     "ATDT";
//   - the device (a word starting with "/" or "tty", "/dev/" put before a bare "tty..." name, as
//     pppd does) and the speed (a word of digits);
//   - the `user` name, and the link options the adapter passes on to pppd (see linkOptions).
// Unknown or broken lines are skipped: a peer missing a line just lacks that item.
struct PeerFile {
    QString device;
    int speed = 0;
    QString userName;
    QString phoneNumber;
    QStringList modemSetup;
    QString dialCommand = QStringLiteral("ATDT");
    QStringList linkOptions; // whole option lines, re-quoted for an options file

    // `readChatScript` reads the chat file a peer names (nullopt when it cannot).
    static PeerFile
    parse(const QString& text,
          const std::function<std::optional<QString>(const QString&)>& readChatScript = {});

    // Option-file words: blanks separate, "#" starts a comment, double or single quotes group,
    // and (in pppd's files, not in chat's, whose escapes such as \T are chat's own) a backslash
    // escapes the next character.
    static QStringList words(const QString& text, bool backslashEscapes = true);
    // One word quoted for an options file, so pppd reads it back unchanged. Control characters
    // cannot be written safely: nullopt.
    static std::optional<QString> quote(const QString& word);
};
