#include "mainwindow/exportimage.h"

#include "definitions/safefile.h"

#include "plot/figure.h"
#include "plot/render.h"

#include "mainwindow/drawingarea.h"
#include "services/prompts.h"
#include "platform/paintersurface.h"
#include "plot/batchingsurface.h"
#include "plot/forwardingsurface.h"
#include "plot/frame.h"
#include "plot/layeredsurface.h"
#include "plot/plotstate.h"
#include "plot/tracedriver.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>

namespace kal {

namespace {

// Export files are drawn at 96 dpi: 15 twips per pixel.
constexpr double TwipsParPixel = 15;

// A surface that draws on another and reports a window size of its own: the
// frame is computed for that size, whatever the picture's.
class AutreFenetre : public ForwardingSurface {
public:
    AutreFenetre(Surface& inner, TwipSize fenetre) : ForwardingSurface(inner), fenetre_(fenetre) {}
    TwipSize windowSize() const override { return fenetre_; }

private:
    TwipSize fenetre_;
};

} // namespace

std::optional<QSize> lisTaille(const QString& texte)
{
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX×]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = re.match(texte);
    if (!m.hasMatch())
        return std::nullopt;
    const int l = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (l < 16 || h < 16 || l > 20000 || h > 20000)
        return std::nullopt;
    return QSize(l, h);
}

ExportImage::ExportImage(WindowServices& w) : w_(w)
{
    demandeFichier = [](QWidget* parent, const QString& suggestion) {
        QString chemin = QFileDialog::getSaveFileName(
            parent, QStringLiteral("Exporter l'image"), suggestion,
            QStringLiteral("Image PNG (*.png);;Dessin SVG (*.svg);;Document PDF (*.pdf)"));
        if (!chemin.isEmpty() && QFileInfo(chemin).suffix().isEmpty())
            chemin += QStringLiteral(".png");
        return chemin;
    };
    w_.setCommand(QStringLiteral("mnumemfig_2"), [this] { exporte(); });
}

void ExportImage::exporte()
{
    if (w_.occupe())
        return;
    const QString chemin =
        demandeFichier ? demandeFichier(w_.fenetre(), w_.DossierFig() + QStringLiteral("image.png"))
                       : QString();
    if (chemin.isEmpty())
        return;
    if (!ExportFile::formatOf(chemin)) {
        w_.dialogues().message(
            w_.fenetre(),
            QStringLiteral("Format d'image inconnu : %1\nChoisissez un nom en .png, .svg ou .pdf.")
                .arg(QFileInfo(chemin).fileName()));
        return;
    }
    const QSize ecran = tailleDessin(w_);
    const QString defaut = QStringLiteral("%1x%2").arg(ecran.width()).arg(ecran.height());
    std::optional<QSize> taille;
    for (;;) {
        const std::optional<QString> r = w_.dialogues().inputText(
            w_.fenetre(),
            QStringLiteral("Taille de l'image en pixels, largeur x hauteur (celle du dessin : %1) :")
                .arg(defaut),
            QStringLiteral("Exporter l'image"), defaut);
        if (!r)
            return;
        taille = lisTaille(*r);
        if (taille)
            break;
        w_.dialogues().message(w_.fenetre(),
                               QStringLiteral("Taille illisible : « %1 ». Écrivez par exemple "
                                              "1280x960 (de 16 à 20000 pixels de côté).")
                                   .arg(*r));
    }
    QString err;
    if (!exporteVers(chemin, *taille, &err))
        w_.dialogues().message(w_.fenetre(), err);
}

QSize tailleDessin(WindowServices& w)
{
    if (auto* dessin = w.fenetre()->findChild<DrawingArea*>())
        return dessin->size();
    if (auto* m = qobject_cast<QMainWindow*>(w.fenetre()); m && m->centralWidget())
        return m->centralWidget()->size();
    return w.fenetre()->size();
}

TwipSize fenetreExport(WindowServices& w, QSize size)
{
    Surface& ecran = w.surfaceFenetre();
    const TwipSize fenetre = ecran.windowSize();
    const QSize dessin = tailleDessin(w);
    const double parPixel = dessin.width() > 0 ? ecran.surfaceWidth() / dessin.width() : TwipsParPixel;
    const double margeX = std::max(0.0, fenetre.width - dessin.width() * parPixel);
    const double margeY = std::max(0.0, fenetre.height - dessin.height() * parPixel);
    return {size.width() * TwipsParPixel + margeX, size.height() * TwipsParPixel + margeY};
}

bool ExportImage::exporteVers(const QString& path, QSize size, QString* err)
{
    if (w_.occupe()) {
        if (err)
            *err = QStringLiteral("Un tracé est en cours : l'image n'a pas été exportée.");
        return false;
    }
    // Pictures of exports killed before their end go first (the program's
    // temporary files whose process is gone, nothing else).
    removeLeftoverTemporaries(QFileInfo(path).absolutePath());
    auto fichier = ExportFile::open(path, size, err);
    if (!fichier)
        return false;
    PlotState& s = w_.state();
    const TwipSize fenetre = w_.surfaceFenetre().windowSize();
    // The picture is laid out as in a window whose drawing has this size.
    const TwipSize voulue = fenetreExport(w_, size);
    {
        BusyGuard occupe(w_.host());
        // The layers of the window: the axes over the curves (when shown),
        // nothing in the background colour.
        AutreFenetre cadre(fichier->surface(), voulue);
        AxesOnTopSurface dessus(cadre);
        dessus.setShown(s.AxesVisibles != 0);
        ContrastSurface visible(dessus, s.CouleurFond);
        BatchingSurface lot(visible);
        struct Remet {
            PlotState& s;
            Surface* avant;
            ~Remet() { s.Support = avant; }
        } remet{s, s.Support};
        s.Support = &lot;
        lot.setBackgroundColour(s.CouleurFond);
        lot.clear();
        reperevue(s);
        retracer(s, w_.host(), w_.liste(), 0);
        lot.flush();
        dessus.finish();
    }
    // The labels over the picture, where they stand on the drawing.
    for (const FigureLabel& l : w_.etiquettes())
        drawLabel(fichier->surface(), l);
    // The window's own frame again, for the readouts and the next redraw.
    controlfenetre(s, w_.host(), fenetre);
    reperevue(s);
    return fichier->commit(err);
}

} // namespace kal
