// A PPP peer file and the chat script it names are the system's or another program's files; the
// adapter reads the number and the modem set-up from them, sends those to the modem, and writes
// the link options, the user name and the password into pppd's options file. Input: the peer
// file, then after NUL bytes the chat script, a user name and a password.
// Checked: nothing read can put a line end into what goes to the modem (a second AT command);
// the options file is one option a line and gives pppd back exactly the user name and password;
// quoting any word reads back as that one word.
#include "platform/dialup/PeerFile.h"
#include "platform/dialup/PppLink.h"

#include <cstdint>
#include <cstdlib>

namespace {

bool hasLineEnd(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> parts =
        QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\0');
    const QString peerText = QString::fromUtf8(parts.value(0));
    const QString chatText = QString::fromUtf8(parts.value(1));
    const QString user = QString::fromUtf8(parts.value(2));
    const QString password = QString::fromUtf8(parts.value(3));

    const PeerFile peer = PeerFile::parse(
        peerText, [&](const QString&) -> std::optional<QString> { return chatText; });
    if (hasLineEnd(peer.phoneNumber) || hasLineEnd(peer.device) || hasLineEnd(peer.userName))
        std::abort();
    for (const QString& command : peer.modemSetup)
        if (hasLineEnd(command))
            std::abort();
    for (const QString& option : peer.linkOptions)
        if (hasLineEnd(option))
            std::abort();

    for (const QString& word : {user, password, peerText})
        if (const auto quoted = PeerFile::quote(word))
            if (PeerFile::words(*quoted) != QStringList{word})
                std::abort();

    const auto file = PppLink::optionsFile(QStringLiteral("provider"), peer, user, password);
    if (!file)
        return 0;
    // The last lines are the user name and the password, each read back whole.
    QStringList lines = file->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (!password.isEmpty()) {
        if (lines.isEmpty() ||
            PeerFile::words(lines.takeLast()) != QStringList{QStringLiteral("password"), password})
            std::abort();
    }
    if (!user.isEmpty()) {
        if (lines.isEmpty() ||
            PeerFile::words(lines.takeLast()) != QStringList{QStringLiteral("user"), user})
            std::abort();
    }
    return 0;
}
