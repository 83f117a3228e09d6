/*
 * Finds the folder of the help pages by building an ordered list of candidates and testing each
 * for its index page. Folders relative to the executable come before the one under AppPath.
 */
#include "help/helpfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace kal {

QStringList dossiersAide(const QString& appPath)
{
    QStringList dossiers;
    auto ajoute = [&dossiers](const QString& d) {
        if (d.isEmpty())
            return;
        // Cleaned before the comparison, so two spellings of one path count as one:
        // "/opt/bin/../share" becomes "/opt/share".
        const QString propre = QDir::cleanPath(d);
        if (!dossiers.contains(propre))
            dossiers << propre;
    };
    const QString exe = QCoreApplication::applicationDirPath();
    if (!exe.isEmpty()) {
        ajoute(exe + QStringLiteral("/Aide"));
        ajoute(exe + QStringLiteral("/../share/kalimbre/Aide"));
    }
    if (!appPath.isEmpty())
        ajoute(appPath + QStringLiteral("/Aide"));
    return dossiers;
}

QString dossierAide(const QString& appPath)
{
    const QStringList dossiers = dossiersAide(appPath);
    for (const QString& d : dossiers)
        if (QFileInfo(d + QStringLiteral("/index.htm")).isFile())
            return d;
    // The default serves only when the candidate list is empty.
    return dossiers.value(0, QDir::cleanPath(appPath + QStringLiteral("/Aide")));
}

} // namespace kal
