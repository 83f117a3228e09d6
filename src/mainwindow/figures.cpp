/*
 * Saves the current picture as a .fig text file and brings one back into the window. memorisons()
 * turns a typed name into a path for write(), which gathers the plot state, the window's geometry
 * in twips and the labels; lecmemoire() picks a file for read(). read() makes its checks before it
 * touches the window, so a refused figure leaves the picture as it was. It then switches the list,
 * places the window, applies the rows that can still be traced, redraws and hands over the labels.
 */
#include "mainwindow/figures.h"

#include "definitions/definitionlist.h"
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
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

// A figure is a few kilobytes; anything past this is not one.
constexpr qint64 MaxFigureSize = 64 << 20;

} // namespace

// Picks the screen that shares the largest area with wanted, then shrinks and shifts the rectangle
// to fit inside it. On a single screen of 1920x1080 at 0,0, a window of 800x600 at 1500,-50 moves
// to 1120,0. With no screen known, wanted comes back unchanged.
QRect placeOnScreens(const QRect& wanted, const QList<QRect>& screens)
{
    if (screens.isEmpty())
        return wanted;
    const QRect* best = nullptr;
    qint64 bestArea = 0;
    for (const QRect& s : screens) {
        const QRect common = wanted.intersected(s);
        // Widened before the product, which could overflow an int on huge rectangles. Screens that
        // do not meet wanted count as 0 and never become best here.
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = &s;
        }
    }
    if (!best) {
        // Off every screen: the screen whose centre is nearest.
        qint64 nearest = 0;
        for (const QRect& s : screens) {
            const QPoint d = s.center() - wanted.center();
            // The squared distance orders the screens as well as the distance would, without a
            // root.
            const qint64 d2 = qint64(d.x()) * d.x() + qint64(d.y()) * d.y();
            // The first screen is taken whatever its distance, so the starting 0 of nearest is
            // never compared.
            if (!best || d2 < nearest) {
                nearest = d2;
                best = &s;
            }
        }
    }
    const QRect& screen = *best;
    QRect r = wanted;
    // The size is cut first: once the rectangle fits, moving it to the left or top edge cannot
    // push it out at the right or bottom.
    r.setSize(wanted.size().boundedTo(screen.size()));
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

Figures::Figures(WindowServices& w, Labels& labels) : w_(w), labels_(labels)
{
    askFile = [](QWidget* parent, const QString& dir) {
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Lire un écran mémorisé"), dir,
                                            QStringLiteral("Figures (*.fig)"));
    };
    w_.setCommand(QStringLiteral("mnumemfig_0"), [this] { memorisons(); });
    w_.setCommand(QStringLiteral("mnumemfig_1"), [this] { lecmemoire(); });
    // The button is optional. It is also the context of the connection, which therefore ends with
    // it; the lambda uses this, so the object must live as long as the button can be clicked.
    if (auto* mem = w_.dialogParent()->findChild<QPushButton*>(QStringLiteral("Command6"))) {
        mem->setEnabled(true);
        QObject::connect(mem, &QPushButton::clicked, mem, [this] {
            if (!w_.busy())
                memorisons();
        });
    }
}

bool Figures::write(const QString& path, QString* err)
{
    const PlotState& s = w_.state();
    QWidget* f = w_.dialogParent();
    DrawingArea* area = w_.drawingArea();
    // Without a drawing area, 15 twips per pixel, the value at 96 dpi.
    const double tx = area ? area->twipsPerPixelX() : 15, ty = area ? area->twipsPerPixelY() : 15;
    const QRect g = f->geometry();
    // The height is kept in 16 signed bits, so it is clamped before the cast: 2400 pixels at 15
    // twips make 36000, stored as 32767.
    FigureGeometry geo{g.x() * tx, g.y() * ty, g.width() * tx,
                       std::int16_t(std::clamp(g.height() * ty, -32768.0, 32767.0))};
    const Figure fig = figureOf(s, w_.FichierListe(), geo, labels_.figureLabels());
    return writeFileAtomically(path, figureToText(fig), err);
}

void Figures::memorisons()
{
    if (w_.busy())
        return;
    const QString folder = w_.DossierFig();
    const std::optional<QString> answer = w_.prompts().inputText(
        w_.dialogParent(), QStringLiteral("Entrez un nom simple pour mémoriser cette figure"),
        QStringLiteral("mise en mémoire dans ") + QDir::toNativeSeparators(folder), QString());
    // Cancelled or nothing typed: nothing is saved.
    if (!answer || answer->trimmed().isEmpty())
        return;
    QString name = answer->trimmed();
    QString why;
    // Checked as typed, before the suffix is added and before the name becomes part of a path.
    if (!validFigureName(name, &why)) {
        w_.prompts().message(w_.dialogParent(), why + QStringLiteral(" La figure n'est pas enregistrée."));
        return;
    }
    if (!name.endsWith(QLatin1String(".fig"), Qt::CaseInsensitive))
        name += QStringLiteral(".fig");
    // No separator is added, so DossierFig() must end with one.
    const QString filePath = folder + name;
    // Tested on the name with its suffix, so that typing "essai" asks about an existing essai.fig.
    if (QFileInfo::exists(filePath)
        && !w_.prompts().question(w_.dialogParent(), QStringLiteral("Remplacer %1 ?").arg(name),
                                    QStringLiteral("Sauver cet écran")))
        return;
    QString err;
    if (!write(filePath, &err))
        w_.prompts().message(w_.dialogParent(),
                               QStringLiteral("La figure %1 n'a pas été enregistrée : %2").arg(name, err));
}

void Figures::lecmemoire()
{
    if (w_.busy())
        return;
    const QString filePath = askFile ? askFile(w_.dialogParent(), w_.DossierFig()) : QString();
    if (filePath.isEmpty())
        return;
    read(filePath);
}

bool Figures::read(const QString& path)
{
    if (w_.busy())
        return false;
    // Shows the reason and returns false, so that each refusal below is a single return.
    auto say = [&](const QString& m) {
        w_.prompts().message(w_.dialogParent(), m);
        return false;
    };
    QString err;
    // The limit keeps a huge file chosen by mistake from being loaded whole.
    const auto bytes = readRegularFile(path, MaxFigureSize, &err);
    if (!bytes)
        return say(err);
    std::optional<Figure> fig = figureFromText(*bytes, &err);
    if (!fig)
        return say(err + QStringLiteral(" Rien n'est changé."));
    const bool space = !fig->settings.ModePlan;
    const AppPaths& p = w_.paths();
    const QString curvesFolder = space ? p.DossierEspaceCourbes : p.DossierPlanCourbes;
    // The list's name comes from the file and is joined to a folder, so it must be a plain name in
    // .lsu that exists there. This has to be known before the current picture is emptied.
    if (!validFigureName(fig->FichierListe) || !fig->FichierListe.endsWith(QLatin1String(".lsu"), Qt::CaseInsensitive)
        || !QFileInfo(curvesFolder + fig->FichierListe).isFile())
        return say(QStringLiteral("La liste « %1 » de cette figure n'est pas une liste de %2 : "
                                   "la figure n'est pas lue.")
                        .arg(fig->FichierListe, QDir::toNativeSeparators(curvesFolder)));

    // From here the figure is whole and applies.
    labels_.videlabel();
    w_.vidage();
    // Comes before the rows are looked at: NbFiches() and lisfiche() below answer for the list now
    // open.
    w_.switchList(space, fig->FichierListe);
    PlotState& s = w_.state();

    // The window's place and size, in twips, kept on the screens: a figure
    // made on a larger screen, or on another one, never puts the window
    // where it cannot be seen.
    if (DrawingArea* area = w_.drawingArea()) {
        const double tx = area->twipsPerPixelX(), ty = area->twipsPerPixelY();
        // Twips to whole pixels: 12000 at 15 per pixel give 800. The clamp comes before the
        // conversion, because a huge number in the file would not fit an int.
        const auto px = [](double twips, double perPixel) {
            constexpr double Far = 1 << 24; // pixels: farther than any screen
            return int(std::lround(std::clamp(twips / perPixel, -Far, Far)));
        };
        // A figure without a positive size leaves the window where it is.
        if (fig->window.width > 0 && fig->window.height > 0) {
            QWidget* f = w_.dialogParent();
            QList<QRect> screenAreas;
            for (const QScreen* e : QGuiApplication::screens())
                screenAreas.append(e->availableGeometry());
            // The frame (title bar, borders) is kept on the screen too.
            const QRect g = f->geometry(), frameBox = f->frameGeometry();
            // The widths of the frame on each side. They are added to wanted for the placing and
            // taken off again, because setGeometry() expects the rectangle without the frame. A
            // title bar of 30 pixels thus keeps the content at least 30 below the top of the
            // screen.
            const QMargins edges(g.left() - frameBox.left(), g.top() - frameBox.top(),
                                 frameBox.right() - g.right(), frameBox.bottom() - g.bottom());
            const QRect wanted(px(fig->window.left, tx), px(fig->window.top, ty),
                              px(fig->window.width, tx), px(fig->window.height, ty));
            f->setGeometry(placeOnScreens(wanted.marginsAdded(edges), screenAreas).marginsRemoved(edges));
        }
    }

    // Rows naming a record the list no longer holds are left out, told once.
    const int R = int(fig->rows.size());
    int missing = 0;
    std::vector<MemRow> kept;
    for (const MemRow& r : fig->rows) {
        // Records are numbered from 1 to NbFiches(). R was taken before this filter, so the first
        // message below counts the missing rows too.
        if (r[MemCol::Number] >= 1 && r[MemCol::Number] <= w_.list().NbFiches())
            kept.push_back(r);
        else
            ++missing;
    }
    // Replaced before applyFigure(), so that neither the state nor the caption below refers to a
    // missing record.
    fig->rows = kept;
    applyFigure(s, *fig);
    w_.setWindowBackground(s.FondBlanc ? colours::White : colours::Black);
    s.CouleurFond = s.FondBlanc ? colours::White : colours::Black;
    // Hidden axes get the background colour, in which the drawing area's surface draws nothing.
    s.CouleurRepere = s.AxesVisibles ? complement(s.CouleurFond) : s.CouleurFond;

    w_.prompts().message(w_.dialogParent(), QStringLiteral("Nre de fonctions %1\nNbre de labels %2")
                                             .arg(R)
                                             .arg(fig->labels.size()));
    if (missing > 0)
        w_.prompts().message(
            w_.dialogParent(),
            QStringLiteral("%1 courbe(s) de la figure nomment une fiche que la liste %2 n'a plus : "
                           "elles ne sont pas retracées.")
                .arg(missing)
                .arg(fig->FichierListe));

    // The caption: the texts of the traced definitions.
    QString legend;
    for (const MemRow& r : fig->rows) {
        // lisfiche() leaves what it read in list().record, so the text is taken before the next
        // call. A record that cannot be read adds no line.
        if (w_.list().lisfiche(std::int32_t(r[MemCol::Number])))
            legend += w_.list().record.text.trimmed() + QLatin1Char('\n');
    }
    w_.redraw({true, true});
    listetracees(s, w_.host(), w_.list(), 1);
    // applyFigure() was given only the plot state, so the labels are handed over here.
    labels_.replace(fig->labels);
    // The trim removes the line break left after the last text.
    labels_.setLegend(legend.trimmed());
    // The picture read is where the history starts again.
    if (History* h = w_.history())
        h->clear();
    return true;
}

} // namespace kal
