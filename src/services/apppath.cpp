#include "services/apppath.h"

#include "definitions/listfile.h"
#include "definitions/safefile.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace kal {

const QString ListeEspaceParDefaut = QStringLiteral("Lisurf.lsu");
const QString ListePlanParDefaut = QStringLiteral("Lico.lsu");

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
bool dossierInscriptible(const QString& dir)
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
    const bool installe =
        QFileInfo::exists(exeDir + QStringLiteral("/../share/kalimbre/Aide/index.htm"));
    if (!installe && dossierInscriptible(exeDir))
        return exeDir;
    QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (data.isEmpty())
        data = QDir::homePath() + QStringLiteral("/.kalimbre");
    QDir().mkpath(data);
    return data;
}

QList<Exemple> exemplesEspace()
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

QList<Exemple> exemplesPlan()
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

bool ecritListeExemples(const QString& path, const QList<Exemple>& exemples, QString* err)
{
    const QFileInfo fi(path);
    if (fi.exists() || fi.isSymLink())
        return true;
    QByteArray contenu;
    for (const Exemple& e : exemples) {
        ListRecord r;
        r.code = static_cast<std::int16_t>(e.code);
        if (!r.setText(e.texte, err))
            return false;
        contenu += r.toBytes();
    }
    // Under a temporary name, then renamed, and never over a file that is
    // there by then: a list is never left half written under its own name.
    AtomicWriter w(path);
    w.setCreateOnly(true);
    if (!w.open(err))
        return false;
    w.write(contenu);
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
void prepareCourbes(const QString& dossier, const QString& liste, const QList<Exemple>& exemples,
                    QStringList* problems, QStringList* unmade)
{
    const auto failed = [&](const QString& path, const QString& problem) {
        if (problems)
            problems->append(problem);
        if (unmade)
            unmade->append(path);
    };
    if (!QFileInfo(dossier).isDir() && !QDir().mkpath(dossier)) {
        if (problems)
            problems->append(QStringLiteral("Le dossier %1 ne peut pas être créé.")
                                 .arg(QDir::toNativeSeparators(dossier)));
        return;
    }
    removeLeftoverTemporaries(dossier, problems);
    // Defaults that show something at once.
    PlotState defauts;
    defauts.NbrCalY = 50; // clouds are computed over x by y by z grids
    defauts.NbrCalZ = 50;
    QString err;
    for (const QString& nom : {QStringLiteral("mem.log"), QStringLiteral("memprovi.log")}) {
        const QString chemin = dossier + nom;
        if (present(chemin))
            continue;
        AtomicWriter w(chemin);
        w.setCreateOnly(true);
        if (!w.open(&err)) {
            failed(chemin, err);
            continue;
        }
        w.write(parametersToText(defauts));
        if (!w.commit())
            failed(chemin, QStringLiteral("Le fichier des paramètres %1 n'a pas pu être "
                                          "créé : %2.")
                               .arg(QDir::toNativeSeparators(chemin), w.reason()));
    }
    if (!ecritListeExemples(dossier + liste, exemples, &err))
        failed(dossier + liste, err);
}

} // namespace

void prepareDossiers(const AppPaths& paths, QStringList* problems, QStringList* unmade)
{
    prepareCourbes(paths.DossierEspaceCourbes, ListeEspaceParDefaut, exemplesEspace(), problems,
                   unmade);
    prepareCourbes(paths.DossierPlanCourbes, ListePlanParDefaut, exemplesPlan(), problems, unmade);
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
