#pragma once

#include <QString>
#include <QStringList>

// `nirvo --list [--folder NAME]`: the messages of one folder as tab-separated text, a header
// line first, for scripts. It only reads the message store and the phonebook, so it needs no
// display and runs beside a running program.
namespace ListCommand {

struct Answer {
    int exitStatus = 0;
    QString out;
    QString err;
};

// `arguments` are those after "--list"; `datDir` the working folder's dat/.
Answer run(const QStringList& arguments, const QString& datDir);

// The header line's columns.
QStringList columns();

} // namespace ListCommand
