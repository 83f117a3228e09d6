#include "services/apppath.h"

#include "definitions/definitionlist.h"
#include "definitions/safefile.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kal {

const QString DefaultSpaceList = QStringLiteral("Lisurf.lsu");
const QString DefaultPlaneList = QStringLiteral("Lico.lsu");

AppPaths AppPaths::under(const QString& appPath)
{
    AppPaths p;
    QString root = QDir::cleanPath(appPath);
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    p.AppPath = root;
    const QString base = root == QLatin1String("/") ? QString() : root;
    p.DossierEspaceCourbes = base + QStringLiteral("/Espace_courbes/");
    p.DossierEspaceFig = base + QStringLiteral("/Espace_fig/");
    p.DossierPlanCourbes = base + QStringLiteral("/Plan_courbes/");
    p.DossierPlanFig = base + QStringLiteral("/Plan_fig/");
    return p;
}

namespace {

// Whether a file can really be created in dir (permissions alone do not tell
// for read-only mounts).
bool writableFolder(const QString& dir)
{
    if (dir.isEmpty() || !QFileInfo(dir).isDir())
        return false;
    QTemporaryFile probe(dir + QStringLiteral("/.kalimbre-XXXXXX"));
    return probe.open();
}

} // namespace

QString defaultAppPath()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    // An installed program (bin/ beside share/kalimbre/) keeps the user's
    // files in the user's data directory, even where bin/ can be written
    // (an installation under ~/.local).
    const bool installed =
        QFileInfo::exists(exeDir + QStringLiteral("/../share/kalimbre/Aide/index.htm"));
    if (!installed && writableFolder(exeDir))
        return exeDir;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.kalimbre");
    QDir().mkpath(data);
    return data;
}

QList<Example> spaceExamples()
{
    return {
        {1, QStringLiteral("x=f1(t)=4COS(3T)][y=f2(t)=4SIN(3T)][z=f3(t)=T-3")},
        {4, QStringLiteral("R=f1(a,t)=5][Agh=f2(a,t)=A][Agv=f3(a,t)=T/2-P/2")},
        {2, QStringLiteral("x=f1(a,t)=A-3][y=f2(a,t)=T-3][z=f3(a,t)=((A-3)^2-(T-3)^2)/3")},
        {2, QStringLiteral("x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                           "[z=f3(a,t)=2SIN(T)")},
        {3, QStringLiteral("R=f1(t)=6][Agh=f2(t)=T][Agv=f3(t)=SIN(4T)/2")},
        {15, QStringLiteral("Z-1<X^2+Y^2<Z-0.5")},
        {5, QStringLiteral("D(M,u):[A(0,0,0)][(1,1,1)]")},
        {7, QStringLiteral("Plan:[X+Y+Z-6=0]")},
        {6, QStringLiteral("P(M,u,v):[B(0,0,-4)][(1,0,0)][(0,1,0)]")},
        {8, QStringLiteral("Segment:[M(-5,0,0)][N(0,5,5)]")},
        {9, QStringLiteral("Point:[P(3,4,5)]")},
        {9, QStringLiteral("Point:[Q(-4,2,1)]")},
    };
}

QList<Example> planeExamples()
{
    return {
        {0, QStringLiteral("y = f(x)=SIN(X)")},
        {0, QStringLiteral("y = f(x)=(X^2-1)/(X^2-4)")},
        {0, QStringLiteral("y = f(x)=X^3/20-X")},
        {3, QStringLiteral("R=f1(t)=6COS(3T)][Agh=f2(t)=T")},
        {1, QStringLiteral("x=f1(t)=8COS(T)][y=f2(t)=4SIN(T)")},
        {14, QStringLiteral("X^2/10-6<Y<-X^2/10")},
        {7, QStringLiteral("Droite:[X-2Y+4=0]")},
        {8, QStringLiteral("Segment:[M(-6,-2)][N(6,4)]")},
        {9, QStringLiteral("Point:[A(2,3)]")},
    };
}

bool writeExampleList(const QString& path, const QList<Example>& examples, QString* err)
{
    const QFileInfo fi(path);
    if (fi.exists() || fi.isSymLink())
        return true;
    QByteArray content;
    for (const Example& e : examples) {
        ListRecord r;
        r.code = static_cast<std::int16_t>(e.code);
        if (!r.setText(e.text, err))
            return false;
        content += r.toBytes();
    }
    // Under a temporary name, then renamed, and never over a file that is
    // there by then: a list is never left half written under its own name.
    AtomicWriter w(path);
    w.setCreateOnly(true);
    if (!w.open(err))
        return false;
    w.write(content);
    if (!w.commit()) {
        if (err)
            *err = QStringLiteral("La liste %1 n'a pas pu être créée : %2.")
                       .arg(QDir::toNativeSeparators(path), w.reason());
        return false;
    }
    return true;
}

namespace {

bool present(const QString& path)
{
    const QFileInfo fi(path);
    return fi.exists() || fi.isSymLink();
}

// Every start puts back what a first start interrupted (killed, or on a full
// disk) did not write: each missing parameters file and the default list,
// each written whole under a temporary name. A file that is there, whatever
// it holds, belongs to the user and is left alone.
void prepareCurveFolder(const QString& folder, const QString& listName, const QList<Example>& examples,
                    QStringList* problems, QStringList* unmade)
{
    const auto failed = [&](const QString& path, const QString& problem) {
        if (problems)
            problems->append(problem);
        if (unmade)
            unmade->append(path);
    };
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        if (problems)
            problems->append(QStringLiteral("Le dossier %1 ne peut pas être créé.")
                                 .arg(QDir::toNativeSeparators(folder)));
        return;
    }
    removeLeftoverTemporaries(folder, problems);
    // Defaults that show something at once.
    PlotState defaults;
    defaults.NbrCalY = 50; // clouds are computed over x by y by z grids
    defaults.NbrCalZ = 50;
    QString err;
    for (const QString& name : {QStringLiteral("mem.log"), QStringLiteral("memprovi.log")}) {
        const QString file = folder + name;
        if (present(file))
            continue;
        AtomicWriter w(file);
        w.setCreateOnly(true);
        if (!w.open(&err)) {
            failed(file, err);
            continue;
        }
        w.write(parametersToText(defaults));
        if (!w.commit())
            failed(file, QStringLiteral("Le fichier des paramètres %1 n'a pas pu être "
                                          "créé : %2.")
                               .arg(QDir::toNativeSeparators(file), w.reason()));
    }
    if (!writeExampleList(folder + listName, examples, &err))
        failed(folder + listName, err);
}

} // namespace

void prepareFolders(const AppPaths& paths, QStringList* problems, QStringList* unmade)
{
    prepareCurveFolder(paths.DossierEspaceCourbes, DefaultSpaceList, spaceExamples(), problems,
                   unmade);
    prepareCurveFolder(paths.DossierPlanCourbes, DefaultPlaneList, planeExamples(), problems, unmade);
    for (const QString& fig : {paths.DossierEspaceFig, paths.DossierPlanFig}) {
        if (!QFileInfo(fig).isDir() && !QDir().mkpath(fig)) {
            if (problems)
                problems->append(QStringLiteral("Le dossier %1 ne peut pas être créé.")
                                     .arg(QDir::toNativeSeparators(fig)));
            continue;
        }
        removeLeftoverTemporaries(fig, problems);
    }
}

} // namespace kal
