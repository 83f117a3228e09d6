/*
 * Lets the user edit the plot's colours on a working copy, swatches_, and apply them together.
 * affcol() loads the copy from the PlotState; choose(), invert() and printBlack() change only the
 * copy and the labels that show it. okReturn() alone writes it back, then redraws the background
 * and axes. Closing the dialog otherwise leaves the state as it was, and openDialog() reloads the
 * copy.
 */
#include "dialogs/colam.h"

#include "services/history.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/format.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kal {

namespace {

// Ties a caption to the PlotState colour it edits, through a pointer to member, so that loading
// and writing back are plain loops. The row's index is also its radio button's id and its place in
// Label1_ and swatches_.
struct SwatchRow {
    const char* caption;
    Colour PlotState::*field;
};

// One row per colour, top to bottom.
const SwatchRow SwatchRows[colam::SwatchCount] = {
    {"AXES", &PlotState::CouleurAxes},
    {"FOND", &PlotState::CouleurFond},
    {"TRACE", &PlotState::CouleurTrace},
    {"Proj/(Ox)", &PlotState::CouleurProjOx},
    {"Proj/(Oy)", &PlotState::CouleurProjOy},
    {"Proj/(Oz)", &PlotState::CouleurProjOz},
    {"Proj/xOy", &PlotState::CouleurProjXOy},
    {"Proj/xOz", &PlotState::CouleurProjXOz},
    {"Proj/yOz", &PlotState::CouleurProjYOz},
    {"Tang", &PlotState::CouleurTang},
    {"Rayon", &PlotState::CouleurRayon},
};
// Index of the "FOND" row in SwatchRows; it must follow that row if the table is reordered, or
// printBlack() would whiten another colour.
constexpr int BackgroundRow = 1;

// Packs red in the low byte, then green, then blue, and drops alpha: (255, 128, 0) gives 255 + 256
// * 128 = 33023.
Colour fromQColor(const QColor& c)
{
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

} // namespace

colam::colam(WindowServices& mainWindow, QWidget* parent) : QDialog(parent), mainWindow_(mainWindow)
{
    setObjectName(QStringLiteral("colam"));
    setWindowTitle(QStringLiteral("Choisissez  des couleurs harmonieuses"));
    // A tool window of the main window: above it, not above the desktop.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Frame1_ = new QGroupBox(QStringLiteral("Bonnes Couleurs"), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    auto* grid = new QGridLayout(Frame1_);
    grid->setVerticalSpacing(3);
    Option1_ = new QButtonGroup(this);
    const int rowHeight = fontMetrics().height() + 4;
    for (int i = 0; i < SwatchCount; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(SwatchRows[i].caption), Frame1_);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        // The id given here is what idClicked passes to choose().
        Option1_->addButton(b, i);
        grid->addWidget(b, i, 0);
        Label1_[i] = new QLabel(Frame1_);
        Label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1_[i]->setFrameShape(QFrame::Box);
        // A plain label does not paint its Window colour unless this is set, and showSwatch()
        // relies on that colour.
        Label1_[i]->setAutoFillBackground(true);
        Label1_[i]->setFixedSize(5 * rowHeight, rowHeight);
        grid->addWidget(Label1_[i], i, 1);
    }
    // Every click runs the choice, the row already selected included.
    connect(Option1_, &QButtonGroup::idClicked, this, &colam::choose);

    Command1_ = new QPushButton(QStringLiteral("OK RETOUR"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command2_ = new QPushButton(QStringLiteral("INVERSER"), this);
    Command2_->setObjectName(QStringLiteral("Command2"));
    Command3_ = new QPushButton(QStringLiteral("Pour ImpriNoir"), this);
    Command3_->setObjectName(QStringLiteral("Command3"));
    // Push buttons in a QDialog are auto-default; without this, Enter could press one of them, OK
    // included.
    for (QPushButton* b : {Command1_, Command2_, Command3_})
        b->setAutoDefault(false);
    connect(Command1_, &QPushButton::clicked, this, &colam::okReturn);
    connect(Command2_, &QPushButton::clicked, this, &colam::invert);
    connect(Command3_, &QPushButton::clicked, this, &colam::printBlack);

    chooser_ = new QColorDialog(this);
    chooser_->setObjectName(QStringLiteral("colorChooser"));
    chooser_->setOption(QColorDialog::DontUseNativeDialog);
    // Cancelled, the chooser reports nothing: the row keeps its colour.
    connect(chooser_, &QColorDialog::colorSelected, this, [this](const QColor& c) {
        // The handler needs the row recorded by choose(); with none there is no swatch to fill.
        if (row_ < 0 || !c.isValid())
            return;
        const Colour v = fromQColor(c);
        showSwatch(row_, v);
        Frame1_->setTitle(QStringLiteral("Couleur = ") + formatNumber(v, QStringLiteral("0000000")));
    });

    auto* buttons = new QVBoxLayout;
    buttons->addWidget(Command2_);
    buttons->addWidget(Command3_);
    buttons->addStretch(1);
    buttons->addWidget(Command1_);
    auto* mainLayout = new QHBoxLayout(this);
    mainLayout->addWidget(Frame1_);
    mainLayout->addLayout(buttons);
    // Wide enough for the whole title in the frame.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + 120);

    // Comes after the loop above because it paints the labels made there.
    affcol();
}

void colam::openDialog()
{
    // Set before show(), since a change of modality has no effect on a window already visible.
    setWindowModality(Qt::WindowModal);
    // The colour of a choice made at an earlier opening is no longer shown.
    Frame1_->setTitle(QStringLiteral("Bonnes Couleurs"));
    // Drops choices left unapplied from an earlier opening.
    affcol();
    show();
    raise();
    activateWindow();
}

void colam::affcol()
{
    const PlotState& s = mainWindow_.state();
    for (int i = 0; i < SwatchCount; ++i)
        showSwatch(i, s.*SwatchRows[i].field);
}

// Updates the stored colour and its label together, so that what okReturn() applies is what the
// user sees.
void colam::showSwatch(int i, Colour c)
{
    swatches_[static_cast<std::size_t>(i)] = c;
    QPalette pal = Label1_[i]->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    Label1_[i]->setPalette(pal);
}

void colam::choose(int i)
{
    // Recorded before the chooser opens: open() returns at once, and the colour comes later
    // through colorSelected, which carries no row.
    row_ = i;
    chooser_->setCurrentColor(toQColor(swatch(i)));
    chooser_->open();
}

void colam::invert()
{
    // Works from the swatches, so choices not yet applied are inverted too.
    for (int i = 0; i < SwatchCount; ++i)
        showSwatch(i, complement(swatch(i)));
}

// Sets black on white in the swatches; the state changes only with OK.
void colam::printBlack()
{
    for (int i = 0; i < SwatchCount; ++i)
        showSwatch(i, i == BackgroundRow ? colours::White : colours::Black);
}

void colam::okReturn()
{
    // Nothing changes under a trace that waits at a marked point.
    if (mainWindow_.busy())
        return;
    // Returning above while busy leaves the dialog open with its swatches, so OK can be pressed
    // again later.
    PlotState& s = mainWindow_.state();
    // Kept before the loop overwrites it. CouleurRepere has no row of its own, so it changes only
    // when the background does.
    const Colour oldBackground = s.CouleurFond;
    for (int i = 0; i < SwatchCount; ++i)
        s.*SwatchRows[i].field = swatch(i);
    // A new background gets axes that can be seen on it.
    if (s.CouleurFond != oldBackground)
        s.CouleurRepere = complement(s.CouleurFond);
    hide();
    // The new background clears the drawing; the axes are drawn again on it.
    mainWindow_.setWindowBackground(s.CouleurFond);
    // Directs the drawing to the window's surface before repere() uses it, whatever Support
    // pointed to before.
    s.Support = &mainWindow_.windowSurface();
    repere(s, mainWindow_.host(), *s.Support);
    if (History* h = mainWindow_.history())
        h->note(QStringLiteral("le changement des couleurs"));
}

} // namespace kal
