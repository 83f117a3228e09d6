#include "mainwindow/exportanimation.h"

#include "definitions/safefile.h"
#include "mainwindow/exportimage.h"
#include "platform/animationfile.h"
#include "platform/paintersurface.h"
#include "plot/figure.h"
#include "plot/frame.h"
#include "plot/pointcache.h"
#include "plot/render.h"
#include "services/prompts.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QLineEdit>
#include <QProgressDialog>
#include <QSpinBox>

#include <memory>

namespace kal {

namespace {

const TurnAxis Axes[] = {TurnAxis::Oz, TurnAxis::Oy, TurnAxis::Ox, TurnAxis::Vision};

int indexOf(const TurnSpec& spec)
{
    int axis = 0;
    for (int i = 0; i < 4; ++i)
        if (Axes[i] == spec.axis)
            axis = i;
    return axis * 2 + (spec.sens < 0 ? 1 : 0);
}

std::optional<AnimationSettings> dialogueReglages(QWidget* parent, const AnimationSettings& r)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("ExportAnimation"));
    d.setWindowTitle(QStringLiteral("Exporter l'animation"));
    auto* form = new QFormLayout(&d);
    auto* tour = new QComboBox(&d);
    tour->setObjectName(QStringLiteral("tour"));
    tour->addItems(ExportAnimation::tours());
    tour->setCurrentIndex(indexOf(r.spec));
    auto* images = new QSpinBox(&d);
    images->setObjectName(QStringLiteral("images"));
    images->setRange(1, TurnSpec::MaxSteps);
    images->setValue(r.spec.steps);
    auto* taille = new QLineEdit(QStringLiteral("%1x%2").arg(r.size.width()).arg(r.size.height()), &d);
    taille->setObjectName(QStringLiteral("taille"));
    auto* ips = new QSpinBox(&d);
    ips->setObjectName(QStringLiteral("ips"));
    ips->setRange(1, AnimationFile::MaxFramesPerSecond);
    ips->setValue(r.fps);
    form->addRow(QStringLiteral("Tour complet :"), tour);
    form->addRow(QStringLiteral("Images par tour (72 : une tous les 5°) :"), images);
    form->addRow(QStringLiteral("Taille en pixels (largeur x hauteur) :"), taille);
    form->addRow(QStringLiteral("Images par seconde :"), ips);
    auto* boutons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(boutons);
    QObject::connect(boutons, &QDialogButtonBox::accepted, &d, [&] {
        if (lisTaille(taille->text()))
            d.accept();
        else
            taille->setFocus();
    });
    QObject::connect(boutons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    AnimationSettings out = r;
    const int i = tour->currentIndex();
    out.spec.axis = Axes[std::max(0, i) / 2];
    out.spec.sens = i % 2 == 0 ? 1 : -1;
    out.spec.steps = images->value();
    out.size = *lisTaille(taille->text());
    out.fps = ips->value();
    return out;
}

} // namespace

QStringList ExportAnimation::tours()
{
    // The captions of the "Tour complet" menu.
    return {QStringLiteral("D'axe (Oz) sens +"), QStringLiteral("D'axe (Oz) sens -"),
            QStringLiteral("D'axe (Oy) sens +"), QStringLiteral("D'axe (Oy) sens -"),
            QStringLiteral("D'axe (Ox) sens +"), QStringLiteral("D'axe (Ox) sens -"),
            QStringLiteral("de la vision sens +"), QStringLiteral("de la vision sens -")};
}

ExportAnimation::ExportAnimation(WindowServices& w) : w_(w)
{
    demandeFichier = [](QWidget* parent, const QString& suggestion) {
        QStringList filtres;
        for (const QString& s : AnimationFile::suffixesWritten())
            filtres << QStringLiteral("%1 (*.%2)")
                           .arg(AnimationFile::formatName(*AnimationFile::formatOf(QStringLiteral("a.") + s)),
                                s);
        QString chemin = QFileDialog::getSaveFileName(parent, QStringLiteral("Exporter l'animation"),
                                                      suggestion, filtres.join(QStringLiteral(";;")));
        if (!chemin.isEmpty() && QFileInfo(chemin).suffix().isEmpty()
            && !AnimationFile::suffixesWritten().isEmpty())
            chemin += QLatin1Char('.') + AnimationFile::suffixesWritten().first();
        return chemin;
    };
    demandeReglages = dialogueReglages;
    w_.setCommand(QStringLiteral("mnumemfig_3"), [this] { exporte(); });
    // The item says which formats this build writes.
    if (QAction* a = w_.action(QStringLiteral("mnumemfig_3"))) {
        const QStringList formats = AnimationFile::suffixesWritten();
        a->setToolTip(formats.isEmpty()
                          ? QStringLiteral("Cette version n'écrit aucune animation")
                          : QStringLiteral("Formats : .") + formats.join(QStringLiteral(", .")));
        a->setEnabled(!formats.isEmpty());
    }
}

void ExportAnimation::exporte()
{
    if (w_.occupe())
        return;
    if (!w_.state().ModeEspace) {
        w_.dialogues().message(w_.fenetre(),
                               QStringLiteral("Le tour complet se fait dans l'espace seulement."));
        return;
    }
    if (!derniers_.size.isValid())
        derniers_.size = tailleDessin(w_);
    const std::optional<AnimationSettings> r =
        demandeReglages ? demandeReglages(w_.fenetre(), derniers_) : std::optional(derniers_);
    if (!r)
        return;
    derniers_ = *r;
    const QStringList formats = AnimationFile::suffixesWritten();
    const QString suggestion = w_.DossierFig() + QStringLiteral("animation.")
                               + (formats.isEmpty() ? QStringLiteral("gif") : formats.first());
    const QString chemin = demandeFichier ? demandeFichier(w_.fenetre(), suggestion) : QString();
    if (chemin.isEmpty())
        return;
    QString err;
    if (!exporteVers(chemin, *r, &err) && !err.isEmpty())
        w_.dialogues().message(w_.fenetre(), err);
}

bool ExportAnimation::exporteVers(const QString& path, const AnimationSettings& r, QString* err)
{
    const auto echec = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (w_.occupe())
        return echec(QStringLiteral("Un tracé est en cours : l'animation n'a pas été exportée."));
    removeLeftoverTemporaries(QFileInfo(path).absolutePath());
    // The drawing's size is often odd: a video then loses a pixel of a side.
    const auto format = AnimationFile::formatOf(path);
    const QSize taille = format ? AnimationFile::sizeFor(*format, r.size) : r.size;
    auto fichier = AnimationFile::open(path, taille, r.fps, err);
    if (!fichier)
        return false;
    PlotState& s = w_.state();
    const TwipSize fenetre = w_.surfaceFenetre().windowSize();
    fichier->painter().setWindowSize(fenetreExport(w_, taille));
    const std::vector<FigureLabel> etiquettes = w_.etiquettes();
    fichier->decorate = [&etiquettes](Surface& image) {
        for (const FigureLabel& l : etiquettes)
            drawLabel(image, l);
    };
    std::unique_ptr<QProgressDialog> progression;
    if (!suivi) {
        progression = std::make_unique<QProgressDialog>(
            QStringLiteral("Écriture de l'animation %1…").arg(QFileInfo(path).fileName()),
            QStringLiteral("Annuler"), 0, r.spec.frameCount(), w_.fenetre());
        progression->setWindowTitle(QStringLiteral("Exporter l'animation"));
        progression->setWindowModality(Qt::WindowModal);
        progression->setMinimumDuration(300);
    }
    bool annule = false;
    fichier->progress = [&](int fait, int total) {
        bool suite = true;
        if (suivi) {
            suite = suivi(fait, total);
        } else {
            progression->setMaximum(total);
            progression->setValue(fait);
            QApplication::processEvents();
            suite = !progression->wasCanceled();
        }
        annule = !suite;
        return suite;
    };
    PointCache local;
    PointCache* cache = w_.cacheRotation() ? w_.cacheRotation() : &local;
    QString raison;
    bool fait = false;
    {
        BusyGuard occupe(w_.host());
        fait = drawTurn(s, w_.host(), w_.liste(), *cache, r.spec, *fichier, &raison);
    }
    // The window's own frame again, for the readouts and the next redraw.
    controlfenetre(s, w_.host(), fenetre);
    reperevue(s);
    if (progression)
        progression->reset();
    if (!fait) {
        // A cancel says nothing more: the user knows.
        if (!fichier->failure().isEmpty())
            return echec(fichier->failure());
        return echec(annule ? QString() : raison);
    }
    return fichier->commit(err);
}

} // namespace kal
