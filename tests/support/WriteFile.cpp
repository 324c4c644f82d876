/*
 * Creates the parent folders and writes the whole file; a failed open, short write or failed flush
 * is reported through gtest, and the path is still returned.
 */
#include "support/WriteFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

QString writeFile(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() ||
        !file.flush())
        ADD_FAILURE() << "cannot write the test file " << path.toStdString() << ": "
                      << file.errorString().toStdString();
    return path;
}
