// Nirvo.ini ships with the installation but can be edited by hand; it is read through the INI
// reader at every start. Any bytes must parse without crash or hang, and every value found must
// be one line of text, the same whatever the letter case of the names asked for.
#include "platform/registry/IniFile.h"

#include <cstdint>
#include <cstdlib>

namespace {

// The sections and keys the program asks the file for, and a few the input itself may name.
const std::pair<const char*, const char*> Asked[] = {
    {"Server IP", "IP1"},
    {"Server Phone Number", "Areacode"},
    {"Server Phone Number", "Number"},
    {"Follow Me", "Number"},
    {"a", "b"},
    {"", ""},
    {"A", "B"},
};

bool isAscii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() > 0x7f)
            return false;
    return true;
}

void check(const IniFile& ini, const QString& section, const QString& key) {
    const std::optional<QString> value = ini.value(section, key);
    if (!value)
        return;
    if (value->contains(QLatin1Char('\n')) ||
        ini.value(QLatin1Char(' ') + section, key + QLatin1Char('\t')) != value)
        std::abort();
    // Letter case is ignored; beyond ASCII, upper and lower case do not always map back.
    if (isAscii(section) && isAscii(key) && ini.value(section.toUpper(), key.toUpper()) != value)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const IniFile ini = IniFile::parse(bytes);
    for (const auto& [section, key] : Asked)
        check(ini, QString::fromLatin1(section), QString::fromLatin1(key));
    // A section and key taken from the input: "[s]" on the first line, "k=" on the second.
    const QList<QByteArray> lines = bytes.left(200).split('\n');
    if (lines.size() >= 2 && lines[0].startsWith('[') && lines[0].contains(']')) {
        const QByteArray section = lines[0].mid(1, lines[0].indexOf(']') - 1);
        const QByteArray key = lines[1].left(lines[1].indexOf('='));
        check(ini, QString::fromUtf8(section), QString::fromUtf8(key));
    }
    return 0;
}
