/*
 * Finds the folder of the help pages. helpFolders builds the list of candidates from the
 * executable's folder and AppPath, and helpFolder picks from it.
 */
#include "help/helpfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kal {

QStringList helpFolders(const QString& appPath)
{
    QStringList folders;
    auto add = [&folders](const QString& d) {
        if (d.isEmpty())
            return;
        // Cleaning comes before the comparison, so /usr/bin/../share and /usr/share count as one
        // folder.
        const QString cleaned = QDir::cleanPath(d);
        if (!folders.contains(cleaned))
            folders << cleaned;
    };
    const QString exe = QCoreApplication::applicationDirPath();
    if (!exe.isEmpty()) {
        add(exe + QStringLiteral("/Aide"));
        add(exe + QStringLiteral("/../share/kalimbre/Aide"));
    }
    if (!appPath.isEmpty())
        add(appPath + QStringLiteral("/Aide"));
    return folders;
}

QString helpFolder(const QString& appPath)
{
    const QStringList folders = helpFolders(appPath);
    for (const QString& d : folders)
        if (QFileInfo(d + QStringLiteral("/index.htm")).isFile())
            return d;
    // The default serves only when the list is empty, that is, when both starting paths are.
    return folders.value(0, QDir::cleanPath(appPath + QStringLiteral("/Aide")));
}

} // namespace kal
