// What every start puts in AppPath: the working directories and whichever
// default file is missing, never over a file that is there.

#include "definitions/listfile.h"
#include "services/apppath.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include "fullfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace kal;
using kaltest::contentOf;

namespace {

const char* const DefaultFiles[] = {
    "Espace_courbes/mem.log", "Espace_courbes/memprovi.log", "Espace_courbes/Lisurf.lsu",
    "Plan_courbes/mem.log",   "Plan_courbes/memprovi.log",   "Plan_courbes/Lico.lsu",
};

void put(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QStringList everything(const QString& root)
{
    QStringList out;
    for (const char* d : {"Espace_courbes", "Plan_courbes", "Espace_fig", "Plan_fig"})
        for (const QString& n : QDir(root + QLatin1Char('/') + QLatin1String(d))
                                    .entryList(QDir::Files | QDir::Hidden | QDir::System))
            out << QLatin1String(d) + QLatin1Char('/') + n;
    out.sort();
    return out;
}

QStringList expectedDefaults()
{
    QStringList out;
    for (const char* f : DefaultFiles)
        out << QString::fromLatin1(f);
    out.sort();
    return out;
}

} // namespace

TEST(PrepareDossiers, EveryStartPutsBackWhatIsMissingAndKeepsWhatIsThere)
{
    // A first start killed half way: the space directory has its mem.log (the
    // user's own since), an empty default list, the complete temporary file
    // of a list about to be renamed, and the compaction's temporary list; the
    // plane directory has the user's list only.
    QTemporaryDir root;
    const AppPaths p = AppPaths::under(root.path());
    put(p.DossierEspaceCourbes + QStringLiteral("mem.log"), "-5,5,-5,5,-5,5\r\n");
    put(p.DossierEspaceCourbes + QStringLiteral(".Lisurf.lsu.kaltmp-Q1w2E3"), QByteArray(302 * 12, 'x'));
    put(p.DossierEspaceCourbes + QStringLiteral("LIBI.lcs"), QByteArray(302, 'y'));
    put(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu.nouveau"), QByteArray(302, 'z'));
    put(p.DossierEspaceCourbes + QStringLiteral("notes.txt"), "à moi");
    put(p.DossierPlanCourbes + QStringLiteral("Lico.lsu"), QByteArray(604, 'u'));
    put(p.DossierPlanFig + QStringLiteral(".vue.fig.kaltmp-aaaaaa"), "demi figure");

    QStringList problems;
    prepareDossiers(p, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    QStringList expected = expectedDefaults();
    expected << QStringLiteral("Espace_courbes/notes.txt");
    expected.sort();
    EXPECT_EQ(everything(root.path()), expected);
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("mem.log")), "-5,5,-5,5,-5,5\r\n");
    EXPECT_EQ(contentOf(p.DossierPlanCourbes + QStringLiteral("Lico.lsu")), QByteArray(604, 'u'));
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("notes.txt")), "à moi");

    // What was missing is the default, whole.
    PlotState defaults;
    defaults.NbrCalY = 50;
    defaults.NbrCalZ = 50;
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("memprovi.log")),
              parametersToText(defaults));
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu")).size(),
              RecordSize * exemplesEspace().size());

    // An existing default list, even empty, is the user's: kept.
    put(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu"), "");
    prepareDossiers(p, &problems);
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu")), "");
}

TEST(PrepareDossiers, AFirstStartOnAFullDiskLeavesNoEmptyFileAndIsRepairedLater)
{
    kaltest::FullDisk disk;
    const AppPaths p = AppPaths::under(disk.path());
    QDir().mkpath(p.DossierEspaceCourbes);
    QDir().mkpath(p.DossierPlanCourbes);
    disk.fill();

    QStringList problems;
    prepareDossiers(p, &problems);
    EXPECT_EQ(problems.size(), 6) << problems.join('\n').toStdString();
    if (disk.tmpfs()) {
        for (const QString& m : problems)
            EXPECT_TRUE(m.contains(QStringLiteral("le disque est plein"))) << m.toStdString();
    }
    EXPECT_EQ(everything(disk.path()), QStringList{});

    disk.release();
    problems.clear();
    prepareDossiers(p, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(everything(disk.path()), expectedDefaults());
}
