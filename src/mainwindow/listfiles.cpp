// Choosing and creating definition lists: the two submenus of "Fichiers"
// (aflico), the choice of an entry and the creation of a new list
// (crenouveau).

#include "mainwindow/listfiles.h"

#include "mainwindow/tracou.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QMenu>

namespace kal {

QString refusNomListe(const QString& nom)
{
    if (nom.trimmed().isEmpty())
        return QStringLiteral("Tapez un nom de fichier.");
    for (const QChar c : nom) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            return QStringLiteral("Le nom ne doit pas contenir de caractère de contrôle.");
    }
    if (nom.contains(QLatin1Char('/')) || nom.contains(QLatin1Char('\\')))
        return QStringLiteral("Le nom « %1 » ne doit contenir ni « / » ni « \\ » : "
                              "tapez un nom simple.")
            .arg(nom);
    if (nom.contains(QStringLiteral("..")))
        return QStringLiteral("Le nom « %1 » ne doit pas contenir « .. » : tapez un nom simple.")
            .arg(nom);
    if (nom.startsWith(QLatin1Char('.')))
        return QStringLiteral("Le nom « %1 » ne doit pas commencer par un point.").arg(nom);
    if (nomListe(nom).toUtf8().size() > 255)
        return QStringLiteral("Le nom est trop long.");
    return {};
}

QString nomListe(const QString& nom)
{
    if (nom.endsWith(QStringLiteral(".lsu")))
        return nom;
    return nom + QStringLiteral(".lsu");
}

void TRACOU::remplitListes(QMenu* m, const QString& prefix, const QString& dossier, bool espace)
{
    for (QAction* a : m->actions())
        menus_.remove(a);
    const QStringList fichiers =
        QDir(dossier).entryList({QStringLiteral("*.lsu")}, QDir::Files,
                                QDir::Name | QDir::IgnoreCase);
    int i = 0;
    for (const QString& f : fichiers) {
        QAction* a = ajoute(m, prefix + QLatin1Char('_') + QString::number(i),
                            QString(f).replace(QLatin1Char('&'), QStringLiteral("&&")));
        // The file name travels with the entry, not through its caption.
        a->setData(f);
        connect(a, &QAction::triggered, this, [this, espace, i] { choisitListe(espace, i); });
        ++i;
    }
    QAction* cree = ajoute(m, prefix + QLatin1Char('_') + QString::number(i),
                           QStringLiteral("&Créer nouveau fichier"));
    cree->setData(QString());
    connect(cree, &QAction::triggered, this, [this, espace, i] { choisitListe(espace, i); });
}

void TRACOU::aflico()
{
    remplitListes(mnulifi_, QStringLiteral("mnulifi"), paths_.DossierEspaceCourbes, true);
    remplitListes(mnulico_, QStringLiteral("mnulico"), paths_.DossierPlanCourbes, false);
}

void TRACOU::choisitListe(bool espace, int i)
{
    if (occupe())
        return;
    QMenu* m = espace ? mnulifi_ : mnulico_;
    const QList<QAction*> entrees = m->actions();
    if (i < 0 || i >= entrees.size())
        return;
    if (i == entrees.size() - 1) {
        crenouveau(espace);
        return;
    }
    st_.setSpaceMode(espace);
    montrePanneaux();
    DossierCourbes_ = espace ? paths_.DossierEspaceCourbes : paths_.DossierPlanCourbes;
    DossierFig_ = espace ? paths_.DossierEspaceFig : paths_.DossierPlanFig;
    FichierListe_ = entrees[i]->data().toString();
    debutravail();
}

void TRACOU::crenouveau(bool espace)
{
    if (occupe())
        return;
    QString nom;
    for (;;) {
        const std::optional<QString> reponse =
            inputText(QStringLiteral("tapez un nom simple"),
                      QStringLiteral("Je rajouterai si nécessaire l'extention .lsu"), QString());
        // Cancelled, or nothing typed: nothing is created and nothing changes.
        if (!reponse || reponse->trimmed().isEmpty())
            return;
        const QString refus = refusNomListe(*reponse);
        if (refus.isEmpty()) {
            nom = *reponse;
            break;
        }
        message(refus);
    }
    st_.setSpaceMode(espace);
    montrePanneaux();
    DossierCourbes_ = espace ? paths_.DossierEspaceCourbes : paths_.DossierPlanCourbes;
    DossierFig_ = espace ? paths_.DossierEspaceFig : paths_.DossierPlanFig;
    FichierListe_ = nomListe(nom);
    debutravail();
    aflico();
}

} // namespace kal
