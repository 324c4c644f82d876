// The info file (".cxn"/".cxo") of every stored message is read back at each start and each
// folder change; a damaged disk, a hand copy or another version may have written it. Decoding
// must stay inside the data and keep every text within its field; what was decoded must write
// back to a 45-byte file that decodes to the same message, and its time must turn into a date
// (or none) without fault.
#include "messages/store/CallData.h"
#include "messages/store/CallTime.h"

#include <cstdint>
#include <cstdlib>

namespace {

void checkCaller(const Phone_Number_Type& p) {
    if (p.AreaCode.size() > 3 || p.Prefix.size() > 3 || p.LocalNumber.size() > 7 ||
        p.FullNumber.size() > 16 || GetDisplayNumber(p).size() > 16)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Call_Info_Type info = Call_Info_Type::decode(bytes);
    checkCaller(info.Caller);

    const QByteArray file = info.encode();
    if (file.size() != Call_Info_Type::Size)
        std::abort();
    const Call_Info_Type back = Call_Info_Type::decode(file);
    if (back.MsgNumber != info.MsgNumber || !(back.Caller == info.Caller) || back.encode() != file)
        std::abort();

    // The name stem of the message files comes from the number: digits only, at least 8.
    const QString stem = MessageFileName(info.MsgNumber);
    if (stem.size() < 8 || stem.contains(QLatin1Char('/')))
        std::abort();

    const QDateTime when = CallTime::toDateTime(info.CallTime);
    if (when.isValid())
        (void)CallTime::fromDateTime(when);
    static const CallTime::Formatter format{QLocale(QLocale::English, QLocale::UnitedStates)};
    (void)format.format(info.CallTime);
    return 0;
}
