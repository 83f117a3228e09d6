/*
 * Writes a full turn of the space picture to an animation file. The menu command runs
 * askAndExport(), which gathers the settings and the path and passes them to exportTo(); there
 * drawTurn() sends the frames to an AnimationFile, which is committed at the end. The dialogs and
 * the progress report are replaceable functions, so a caller that sets them can export with no
 * dialog of this class. drawTurn() works on the window's own plot state, so the frame is computed
 * again for the real window before the result is judged.
 */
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

// In the order of the captions of turns(), which has two of them for each entry here: the index of
// a caption divided by two is the index of its axis. Changing one order without the other would
// export a turn different from the one chosen.
const TurnAxis Axes[] = {TurnAxis::Oz, TurnAxis::Oy, TurnAxis::Ox, TurnAxis::Vision};

// The reverse of the decoding at the end of settingsDialog(): the place of the axis times two,
// plus one for a negative sense. Oy with sens -1 gives 1 * 2 + 1 = 3, the caption "D'axe (Oy) sens
// -". An axis absent from Axes counts as Oz.
int indexOf(const TurnPlan& plan)
{
    int axis = 0;
    for (int i = 0; i < 4; ++i)
        if (Axes[i] == plan.axis)
            axis = i;
    return axis * 2 + (plan.sens < 0 ? 1 : 0);
}

std::optional<AnimationSettings> settingsDialog(QWidget* parent, const AnimationSettings& r)
{
    QDialog d(parent);
    d.setObjectName(QStringLiteral("ExportAnimation"));
    d.setWindowTitle(QStringLiteral("Exporter l'animation"));
    auto* form = new QFormLayout(&d);
    auto* turn = new QComboBox(&d);
    turn->setObjectName(QStringLiteral("tour"));
    turn->addItems(ExportAnimation::turns());
    turn->setCurrentIndex(indexOf(r.plan));
    auto* images = new QSpinBox(&d);
    images->setObjectName(QStringLiteral("images"));
    // The range is set before the value because a spin box cuts a value to its current range, 0 to
    // 99 by default: 120 given first would become 99.
    images->setRange(1, TurnPlan::MaxSteps);
    images->setValue(r.plan.steps);
    auto* sizeEdit = new QLineEdit(QStringLiteral("%1x%2").arg(r.size.width()).arg(r.size.height()), &d);
    sizeEdit->setObjectName(QStringLiteral("taille"));
    auto* ips = new QSpinBox(&d);
    ips->setObjectName(QStringLiteral("ips"));
    ips->setRange(1, AnimationFile::MaxFramesPerSecond);
    ips->setValue(r.fps);
    form->addRow(QStringLiteral("Tour complet :"), turn);
    form->addRow(QStringLiteral("Images par tour (72 : une tous les 5°) :"), images);
    form->addRow(QStringLiteral("Taille en pixels (largeur x hauteur) :"), sizeEdit);
    form->addRow(QStringLiteral("Images par seconde :"), ips);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    form->addRow(buttons);
    // OK closes the dialog only when the size can be read; otherwise the focus goes to the size
    // field and the dialog stays open. The dereference of parseSize() below relies on this. The
    // captures by reference hold because exec() returns before these locals go.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, [&] {
        if (parseSize(sizeEdit->text()))
            d.accept();
        else
            sizeEdit->setFocus();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    if (d.exec() != QDialog::Accepted)
        return std::nullopt;
    // Starts from the settings given, so that anything the dialog does not show is kept.
    AnimationSettings out = r;
    const int i = turn->currentIndex();
    // Index 5 gives Axes[2], which is Ox, and being odd it gives sens -1.
    out.plan.axis = Axes[std::max(0, i) / 2];
    out.plan.sens = i % 2 == 0 ? 1 : -1;
    out.plan.steps = images->value();
    out.size = *parseSize(sizeEdit->text());
    out.fps = ips->value();
    return out;
}

} // namespace

QStringList ExportAnimation::turns()
{
    // The captions of the "Tour complet" menu.
    return {QStringLiteral("D'axe (Oz) sens +"), QStringLiteral("D'axe (Oz) sens -"),
            QStringLiteral("D'axe (Oy) sens +"), QStringLiteral("D'axe (Oy) sens -"),
            QStringLiteral("D'axe (Ox) sens +"), QStringLiteral("D'axe (Ox) sens -"),
            QStringLiteral("de la vision sens +"), QStringLiteral("de la vision sens -")};
}

ExportAnimation::ExportAnimation(WindowServices& w) : w_(w)
{
    askFile = [](QWidget* parent, const QString& suggestion) {
        QStringList filters;
        // formatOf() takes a file name, so each suffix is put on a dummy one ("a.gif") to find its
        // format. The dereference needs formatOf() to know every suffix that suffixesWritten()
        // lists.
        for (const QString& s : AnimationFile::suffixesWritten())
            filters << QStringLiteral("%1 (*.%2)")
                           .arg(AnimationFile::formatName(*AnimationFile::formatOf(QStringLiteral("a.") + s)),
                                s);
        QString filePath = QFileDialog::getSaveFileName(parent, QStringLiteral("Exporter l'animation"),
                                                      suggestion, filters.join(QStringLiteral(";;")));
        // A name typed without a suffix gets the first one this build writes, since the format is
        // found from the name.
        if (!filePath.isEmpty() && QFileInfo(filePath).suffix().isEmpty()
            && !AnimationFile::suffixesWritten().isEmpty())
            filePath += QLatin1Char('.') + AnimationFile::suffixesWritten().first();
        return filePath;
    };
    askSettings = settingsDialog;
    w_.setCommand(QStringLiteral("mnumemfig_3"), [this] { askAndExport(); });
    // The item says which formats this build writes.
    if (QAction* a = w_.action(QStringLiteral("mnumemfig_3"))) {
        const QStringList formats = AnimationFile::suffixesWritten();
        // The first dot stands in the prefix and the others come with the separator: gif and webp
        // give "Formats : .gif, .webp".
        a->setToolTip(formats.isEmpty()
                          ? QStringLiteral("Cette version n'écrit aucune animation")
                          : QStringLiteral("Formats : .") + formats.join(QStringLiteral(", .")));
        a->setEnabled(!formats.isEmpty());
    }
}

void ExportAnimation::askAndExport()
{
    if (w_.busy())
        return;
    if (!w_.state().ModeEspace) {
        w_.prompts().message(w_.dialogParent(),
                               QStringLiteral("Le tour complet se fait dans l'espace seulement."));
        return;
    }
    // A default QSize is invalid, so the drawing's size is proposed until settings have been
    // accepted once. After that the last ones come back.
    if (!last_.size.isValid())
        last_.size = drawingSize(w_);
    const std::optional<AnimationSettings> r =
        askSettings ? askSettings(w_.dialogParent(), last_) : std::optional(last_);
    if (!r)
        return;
    // Stored before the path is asked for, so that cancelling the file dialog does not lose what
    // was just typed.
    last_ = *r;
    const QStringList formats = AnimationFile::suffixesWritten();
    const QString suggestion = w_.DossierFig() + QStringLiteral("animation.")
                               + (formats.isEmpty() ? QStringLiteral("gif") : formats.first());
    const QString filePath = askFile ? askFile(w_.dialogParent(), suggestion) : QString();
    if (filePath.isEmpty())
        return;
    QString err;
    // False with an empty err means that the user cancelled, which needs no message.
    if (!exportTo(filePath, *r, &err) && !err.isEmpty())
        w_.prompts().message(w_.dialogParent(), err);
}

bool ExportAnimation::exportTo(const QString& path, const AnimationSettings& r, QString* err)
{
    const auto failure = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (w_.busy())
        return failure(QStringLiteral("Un tracé est en cours : l'animation n'a pas été exportée."));
    removeLeftoverTemporaries(QFileInfo(path).absolutePath());
    // The drawing's size is often odd: a video then loses a pixel of a side.
    const auto format = AnimationFile::formatOf(path);
    // A name of unknown format keeps the size asked for, and open() has the last word on it.
    const QSize frameSize = format ? AnimationFile::sizeFor(*format, r.size) : r.size;
    auto file = AnimationFile::open(path, frameSize, r.fps, err);
    if (!file)
        return false;
    PlotState& s = w_.state();
    // Read before the turn, because controlfenetre() needs it afterwards to bring back the
    // window's frame.
    const TwipSize window = w_.windowSurface().windowSize();
    // Laid out for frameSize and not r.size, so that the frame matches the pixels really written.
    file->painter().setWindowSize(exportWindow(w_, frameSize));
    // Read once, so every frame carries the same labels. decorate holds them by reference, so they
    // must outlive the drawing of the frames.
    const std::vector<FigureLabel> labels = w_.drawingLabels();
    file->decorate = [&labels](Surface& image) {
        for (const FigureLabel& l : labels)
            drawLabel(image, l);
    };
    std::unique_ptr<QProgressDialog> progressDialog;
    // A caller with onFrame follows the frames itself and gets no progress window.
    if (!onFrame) {
        progressDialog = std::make_unique<QProgressDialog>(
            QStringLiteral("Écriture de l'animation %1…").arg(QFileInfo(path).fileName()),
            QStringLiteral("Annuler"), 0, r.plan.frameCount(), w_.dialogParent());
        progressDialog->setWindowTitle(QStringLiteral("Exporter l'animation"));
        progressDialog->setWindowModality(Qt::WindowModal);
        progressDialog->setMinimumDuration(300);
    }
    bool cancelled = false;
    file->progress = [&](int done, int total) {
        bool next = true;
        if (onFrame) {
            next = onFrame(done, total);
        } else {
            progressDialog->setMaximum(total);
            progressDialog->setValue(done);
            // Lets a click on "Annuler" arrive before wasCanceled() is asked.
            QApplication::processEvents();
            next = !progressDialog->wasCanceled();
        }
        // Kept for the end, where drawTurn() returning false may mean a cancel or an error.
        cancelled = !next;
        return next;
    };
    PointCache local;
    // A window without a rotation cache gets one that lives for this export only.
    PointCache* cache = w_.rotationCache() ? w_.rotationCache() : &local;
    QString reason;
    bool done = false;
    {
        // The block ends the guard before the window's own frame is restored below.
        BusyGuard busyGuard(w_.host());
        done = drawTurn(s, w_.host(), w_.list(), *cache, r.plan, *file, &reason);
    }
    // The window's own frame again, for the readouts and the next redraw.
    controlfenetre(s, w_.host(), window);
    reperevue(s);
    if (progressDialog)
        progressDialog->reset();
    // The file's own failure comes first, even after a cancel. A plain cancel gives an empty
    // reason, and otherwise drawTurn() says why it stopped.
    if (!done) {
        // A cancel says nothing more: the user knows.
        if (!file->failure().isEmpty())
            return failure(file->failure());
        return failure(cancelled ? QString() : reason);
    }
    // Reached only after a complete turn; the returns above drop the file uncommitted.
    return file->commit(err);
}

} // namespace kal
