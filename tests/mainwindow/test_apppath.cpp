// What every start puts in AppPath: the working directories and whichever
// default file is missing, never over a file that is there.

#include "definitions/definitionlist.h"
#include "services/apppath.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include "fullfs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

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

TEST(PrepareFolders, EveryStartPutsBackWhatIsMissingAndKeepsWhatIsThere)
{
    // A first start killed half way: the space directory has its mem.log (the
    // user's own since), an empty default list, the complete temporary file
    // of a list about to be renamed and that of a compaction, both of a
    // process that is gone; the plane directory has the user's list only.
    // Beside them, the user's own copies, named like temporaries of old: all
    // of them stay.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    QTemporaryDir root;
    const AppPaths p = AppPaths::under(root.path());
    put(p.DossierEspaceCourbes + QStringLiteral("mem.log"), "-5,5,-5,5,-5,5\r\n");
    put(p.DossierEspaceCourbes + ".kalimbre-" + gone + "-Q1w2E3r4-Lisurf.lsu.tmp",
        QByteArray(302 * 12, 'x'));
    put(p.DossierEspaceCourbes + ".kalimbre-" + gone + "-Q1w2E3r5-LIBI.lcs.tmp",
        QByteArray(302, 'y'));
    put(p.DossierPlanCourbes + QStringLiteral("Lico.lsu"), QByteArray(604, 'u'));
    put(p.DossierPlanFig + ".kalimbre-" + gone + "-aaaaaaaa-vue.fig.tmp", "demi figure");
    const QStringList copyCount = {
        QStringLiteral("Espace_courbes/notes.txt"),
        QStringLiteral("Espace_courbes/mem.log.backup"),
        QStringLiteral("Espace_courbes/mem.log.200101"),
        QStringLiteral("Espace_courbes/memprovi.log.ancien"),
        QStringLiteral("Espace_courbes/memprovi.log.x7Yk2Q"),
        QStringLiteral("Espace_courbes/Lisurf.lsu.nouveau"),
        QStringLiteral("Espace_courbes/LIBI.lcs"),
        QStringLiteral("Espace_courbes/.Lisurf.lsu.kaltmp-Q1w2E3"),
        QStringLiteral("Plan_courbes/LIBI.lcs"),
        QStringLiteral("Plan_fig/.vue.fig.kaltmp-aaaaaa"),
        QStringLiteral("Plan_fig/vue.fig.ancien"),
    };
    for (const QString& c : copyCount)
        put(root.filePath(c), "à moi");

    QStringList problems;
    prepareFolders(p, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();

    QStringList expected = expectedDefaults() + copyCount;
    expected.sort();
    EXPECT_EQ(everything(root.path()), expected);
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("mem.log")), "-5,5,-5,5,-5,5\r\n");
    EXPECT_EQ(contentOf(p.DossierPlanCourbes + QStringLiteral("Lico.lsu")), QByteArray(604, 'u'));
    for (const QString& c : copyCount)
        EXPECT_EQ(contentOf(root.filePath(c)), "à moi") << c.toStdString();

    // What was missing is the default, whole.
    PlotState defaults;
    defaults.NbrCalY = 50;
    defaults.NbrCalZ = 50;
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("memprovi.log")),
              parametersToText(defaults));
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu")).size(),
              RecordSize * spaceExamples().size());

    // An existing default list, even empty, is the user's: kept.
    put(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu"), "");
    prepareFolders(p, &problems);
    EXPECT_EQ(contentOf(p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu")), "");
}

TEST(PrepareFolders, AFirstStartOnAFullDiskLeavesNoEmptyFileAndIsRepairedLater)
{
    kaltest::FullDisk disk;
    const AppPaths p = AppPaths::under(disk.path());
    QDir().mkpath(p.DossierEspaceCourbes);
    QDir().mkpath(p.DossierPlanCourbes);
    disk.fill();

    QStringList problems;
    prepareFolders(p, &problems);
    EXPECT_EQ(problems.size(), 6) << problems.join('\n').toStdString();
    if (disk.tmpfs()) {
        for (const QString& m : problems)
            EXPECT_TRUE(m.contains(QStringLiteral("le disque est plein"))) << m.toStdString();
    }
    EXPECT_EQ(everything(disk.path()), QStringList{});

    disk.release();
    problems.clear();
    prepareFolders(p, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_EQ(everything(disk.path()), expectedDefaults());
}
