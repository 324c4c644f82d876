#pragma once

#include <QString>
#include <QStringList>

// `nirvo --export DEST [--folder NAME] [--format wav|flac|ogg|mp3]`: saves every message of a
// folder (the Inbox unless named) as sound files into DEST with an index.csv, without a display
// and beside a running program, which it leaves alone. `arguments` are those after --export;
// `datDir` is the working folder's dat/. Returns the exit status: 0 when every file was written,
// 1 when something could not be, 2 for a wrong command line. Says what it did on `out` and what
// went wrong on `err`.
int RunExportCommand(const QStringList& arguments, const QString& datDir, QString& out,
                     QString& err);

QString ExportUsage();
