#pragma once

#include <QByteArray>
#include <QString>

// Where the source and build trees are. Kept out of the compile flags of every test, so that one
// file, not all of them, differs between two clones at different paths (the compiler cache then
// serves the rest).
namespace TestPaths {
QString sourceDir();         // no trailing slash
QString binaryDir();         // no trailing slash
QString dataDir();           // the shipped data/ folder
QByteArray sourceDirBytes(); // for file contents built from byte literals
} // namespace TestPaths
