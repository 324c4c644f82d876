// A phonebook entry file is read whenever a caller's name is looked up; only its first 148 bytes
// are ever read, but they may hold anything. Every field must stay within its capacity and write
// back to a 148-byte file that reads the same. The number that names the file comes from the
// network (the caller's number): a number accepted as a file name must never leave the folder.
#include "phonebook/store/PhonebookEntry.h"
#include "phonebook/store/PhonebookStore.h"

#include <QDir>

#include <cstdint>
#include <cstdlib>

namespace {

void checkNumber(const QString& number) {
    if (!PhonebookStore::isStorableNumber(number))
        return;
    const QString folder = QStringLiteral("/p/dat/phonebook");
    const QString path =
        QDir::cleanPath(folder + QLatin1Char('/') + number + QStringLiteral(".phn"));
    if (number.isEmpty() || number.size() > Phonebook_Entry_Type::NumberCapacity ||
        !path.startsWith(folder + QLatin1Char('/')) ||
        path.indexOf(QLatin1Char('/'), folder.size() + 1) >= 0)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    Phonebook_Entry_Type entry;
    entry.decode(bytes);
    if (entry.FirstName.size() > Phonebook_Entry_Type::NameCapacity ||
        entry.LastName.size() > Phonebook_Entry_Type::NameCapacity ||
        entry.SecondNumber.size() > Phonebook_Entry_Type::NumberCapacity ||
        entry.EMail.size() > Phonebook_Entry_Type::EMailCapacity || !entry.HomeNumber.isEmpty())
        std::abort();
    const QByteArray file = entry.encode();
    if (file.size() != Phonebook_Entry_Type::FileSize)
        std::abort();
    Phonebook_Entry_Type back;
    back.decode(file);
    if (!(back == entry) || back.encode() != file)
        std::abort();

    checkNumber(QString::fromLatin1(bytes.left(20)));
    checkNumber(QString::fromUtf8(bytes.left(40)));
    return 0;
}
