#include "mainwindow/figures.h"

#include "definitions/listfile.h"
#include "definitions/safefile.h"
#include "services/apppath.h"
#include "mainwindow/drawingarea.h"
#include "services/history.h"
#include "mainwindow/labels.h"
#include "services/prompts.h"
#include "plot/figure.h"
#include "plot/tracedriver.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QWidget>

#include <cmath>

namespace kal {

namespace {

// A figure is a few kilobytes; anything past this is not one.
constexpr qint64 TailleMaxFigure = 64 << 20;

} // namespace

Figures::Figures(WindowServices& w, Labels& labels) : w_(w), labels_(labels)
{
    demandeFichier = [](QWidget* parent, const QString& dir) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Lire un écran mémorisé"), dir,
                                            QStringLiteral("(*.fig) (*.fig)"));
    };
    w_.setCommand(QStringLiteral("mnumemfig_0"), [this] { memorisons(); });
    w_.setCommand(QStringLiteral("mnumemfig_1"), [this] { lecmemoire(); });
    if (auto* mem = w_.fenetre()->findChild<QPushButton*>(QStringLiteral("Command6"))) {
        mem->setEnabled(true);
        QObject::connect(mem, &QPushButton::clicked, mem, [this] {
            if (!w_.occupe())
                memorisons();
        });
    }
}

bool Figures::ecrit(const QString& path, QString* err)
{
    const PlotState& s = w_.state();
    QWidget* f = w_.fenetre();
    DrawingArea* zone = w_.dessin();
    const double tx = zone ? zone->twipsParPixelX() : 15, ty = zone ? zone->twipsParPixelY() : 15;
    const QRect g = f->geometry();
    FigureGeometry geo{g.x() * tx, g.y() * ty, g.width() * tx,
                       std::int16_t(std::clamp(g.height() * ty, -32768.0, 32767.0))};
    const Figure fig = figureOf(s, w_.FichierListe(), geo, labels_.etiquettes());
    return writeFileAtomically(path, figureToText(fig), err);
}

void Figures::memorisons()
{
    if (w_.occupe())
        return;
    const QString dossier = w_.DossierFig();
    const std::optional<QString> reponse = w_.dialogues().inputText(
        w_.fenetre(), QStringLiteral("Entrez un nom simple pour mémoriser cette figure"),
        QStringLiteral("mise en mémoire dans ") + QDir::toNativeSeparators(dossier), QString());
    // Cancelled or nothing typed: nothing is saved.
    if (!reponse || reponse->trimmed().isEmpty())
        return;
    QString nom = reponse->trimmed();
    QString pourquoi;
    if (!nomFigureValide(nom, &pourquoi)) {
        w_.dialogues().message(w_.fenetre(), pourquoi + QStringLiteral(" La figure n'est pas enregistrée."));
        return;
    }
    if (!nom.endsWith(QLatin1String(".fig"), Qt::CaseInsensitive))
        nom += QStringLiteral(".fig");
    const QString chemin = dossier + nom;
    if (QFileInfo::exists(chemin)
        && !w_.dialogues().question(w_.fenetre(), QStringLiteral("Remplacer %1 ?").arg(nom),
                                    QStringLiteral("Sauver cet écran")))
        return;
    QString err;
    if (!ecrit(chemin, &err))
        w_.dialogues().message(w_.fenetre(),
                               QStringLiteral("La figure %1 n'a pas été enregistrée : %2").arg(nom, err));
}

void Figures::lecmemoire()
{
    if (w_.occupe())
        return;
    const QString chemin = demandeFichier ? demandeFichier(w_.fenetre(), w_.DossierFig()) : QString();
    if (chemin.isEmpty())
        return;
    lit(chemin);
}

bool Figures::lit(const QString& path)
{
    if (w_.occupe())
        return false;
    auto dire = [&](const QString& m) {
        w_.dialogues().message(w_.fenetre(), m);
        return false;
    };
    QString err;
    const auto octets = readRegularFile(path, TailleMaxFigure, &err);
    if (!octets)
        return dire(err);
    std::optional<Figure> fig = figureFromText(*octets, &err);
    if (!fig)
        return dire(err + QStringLiteral(" Rien n'est changé."));
    const bool espace = !fig->settings.ModePlan;
    const AppPaths& p = w_.chemins();
    const QString dossierCourbes = espace ? p.DossierEspaceCourbes : p.DossierPlanCourbes;
    if (!nomFigureValide(fig->FichierListe) || !fig->FichierListe.endsWith(QLatin1String(".lsu"), Qt::CaseInsensitive)
        || !QFileInfo(dossierCourbes + fig->FichierListe).isFile())
        return dire(QStringLiteral("La liste « %1 » de cette figure n'est pas une liste de %2 : "
                                   "la figure n'est pas lue.")
                        .arg(fig->FichierListe, QDir::toNativeSeparators(dossierCourbes)));

    // From here the figure is whole and applies.
    labels_.videlabel();
    w_.vidage();
    w_.changeListe(espace, fig->FichierListe);
    PlotState& s = w_.state();

    // The window's place and size, in twips.
    if (DrawingArea* zone = w_.dessin()) {
        const double tx = zone->twipsParPixelX(), ty = zone->twipsParPixelY();
        const auto px = [](double twips, double par) { return int(std::lround(twips / par)); };
        if (fig->fenetre.largeur > 0 && fig->fenetre.hauteur > 0)
            w_.fenetre()->setGeometry(px(fig->fenetre.gauche, tx), px(fig->fenetre.haut, ty),
                                      px(fig->fenetre.largeur, tx), px(fig->fenetre.hauteur, ty));
    }

    // Rows naming a record the list no longer holds are left out, told once.
    const int R = int(fig->rangs.size());
    int manquants = 0;
    std::vector<MemRow> gardes;
    for (const MemRow& r : fig->rangs) {
        if (r[MemCol::Numero] >= 1 && r[MemCol::Numero] <= w_.liste().NbFiches())
            gardes.push_back(r);
        else
            ++manquants;
    }
    fig->rangs = gardes;
    appliqueFigure(s, *fig);
    w_.setWindowBackground(s.FondBlanc ? couleurs::Blanc : couleurs::Noir);
    s.CouleurFond = s.FondBlanc ? couleurs::Blanc : couleurs::Noir;
    s.CouleurRepere = s.AxesVisibles ? complement(s.CouleurFond) : s.CouleurFond;

    w_.dialogues().message(w_.fenetre(), QStringLiteral("Nre de fonctions %1\nNbre de labels %2")
                                             .arg(R)
                                             .arg(fig->labels.size()));
    if (manquants > 0)
        w_.dialogues().message(
            w_.fenetre(),
            QStringLiteral("%1 courbe(s) de la figure nomment une fiche que la liste %2 n'a plus : "
                           "elles ne sont pas retracées.")
                .arg(manquants)
                .arg(fig->FichierListe));

    // The caption: the texts of the traced definitions.
    QString legende;
    for (const MemRow& r : fig->rangs) {
        if (w_.liste().lisfiche(std::int32_t(r[MemCol::Numero])))
            legende += w_.liste().record.text.trimmed() + QLatin1Char('\n');
    }
    w_.redraw({true, true});
    listetracees(s, w_.host(), w_.liste(), 1);
    labels_.remplace(fig->labels);
    labels_.legende(legende.trimmed());
    // The picture read is where the history starts again.
    if (History* h = w_.historique())
        h->vide();
    return true;
}

} // namespace kal
