/*
 * Returns paths fixed at build time by the NIRVO_ macros, compiled only into this file.
 */
#include "TestPaths.h"

namespace TestPaths {

QString sourceDir() {
    return QStringLiteral(NIRVO_SOURCE_DIR);
}

QString binaryDir() {
    return QStringLiteral(NIRVO_BINARY_DIR);
}

QString dataDir() {
    return QStringLiteral(NIRVO_DATA_DIR);
}

QByteArray sourceDirBytes() {
    return QByteArrayLiteral(NIRVO_SOURCE_DIR);
}

} // namespace TestPaths
