#pragma once
// Where the help pages are: the folder "Aide" beside the executable (the
// build tree, an unpacked copy), the one an installation puts under
// share/kalimbre, or the one under AppPath.

#include <QString>
#include <QStringList>

namespace kal {

// The folders searched for the help pages, in order, without duplicates.
QStringList helpFolders(const QString& appPath);

// The first of helpFolders that holds "index.htm"; when none does, the
// first of them (the viewer then reports the missing page).
QString helpFolder(const QString& appPath);

} // namespace kal
