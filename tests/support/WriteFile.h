#pragma once

#include <QByteArray>
#include <QString>

// Writes a test fixture file whole, making its folders first; a file that cannot be written fails
// the running test (it would otherwise fail later for a reason that is hard to see). Returns
// `path`.
QString writeFile(const QString& path, const QByteArray& data);
