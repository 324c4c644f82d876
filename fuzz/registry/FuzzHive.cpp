// The registry hive file can be edited by hand, so its reader must neither crash nor hang on any
// bytes, and a hive it accepts must survive being written back: the saved text reads back to the
// same store, unchanged by a second save.
#include "platform/registry/HiveRegistry.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    HiveRegistry hive(QStringLiteral("/nonexistent/registry.reg"));
    QString error;
    if (!hive.loadText(bytes, &error)) {
        if (error.isEmpty() || hive.storeError().isEmpty())
            std::abort();
        return 0;
    }
    const QByteArray saved = hive.serialize();
    HiveRegistry again(hive.path());
    if (!again.loadText(saved) || again.serialize() != saved)
        std::abort();
    return 0;
}
