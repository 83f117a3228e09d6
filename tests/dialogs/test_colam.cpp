// The colours dialog driven as a user would, on a real main window: the
// swatches, the colour chooser chosen or cancelled, "INVERSER", "Pour
// ImpriNoir" and "OK RETOUR" with the repainted picture.

#include "mainwindow/windowfixture.h"

#include "dialogs/colam.h"
#include "platform/paintersurface.h"

#include <QColorDialog>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace kal;
using namespace kaltest;

namespace {

// The colours of the rows, top to bottom, as a fresh window has them.
const Colour Defaults[colam::SwatchCount] = {16777215, 0,        255,     16711680,
                                           65280,    65535,    16776960, 8421376,
                                           4227327,  16711935, 8454143};

// Drives the dialog through its own widgets, found by object name, and compares the swatches on
// screen with the colours held in the plot state. Each test calls open() for the main window, then
// openDialog(), which sets d; click(), pickColour(), shown() and caption() all dereference d, so
// they must come after it. Swatches and plot state are read separately because a choice reaches
// the state at "OK RETOUR" and not before.
class ColamTest : public WindowTest {
protected:
    colam* openDialog()
    {
        trigger("mnupara_1");
        d = w->findChild<colam*>();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }
    // Looks under the dialog for any button class, so the same helper serves the radio buttons of
    // the rows and the push buttons. A failed ASSERT leaves this helper but not the calling test.
    void click(const QString& name)
    {
        auto* b = d->findChild<QAbstractButton*>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        QApplication::processEvents();
    }
    void click(const char* name) { click(QString::fromLatin1(name)); }
    QColorDialog* chooser() { return d->findChild<QColorDialog*>(); }
    // Row i, then the chooser answered with c (or cancelled).
    void pickColour(int i, std::optional<QColor> c)
    {
        // The click returns with the chooser still open, which is what lets the lines below find
        // it and answer it.
        click(QStringLiteral("Option1_%1").arg(i));
        QColorDialog* cd = chooser();
        ASSERT_NE(cd, nullptr);
        ASSERT_TRUE(cd->isVisible());
        if (c) {
            cd->setCurrentColor(*c);
            cd->accept();
        } else {
            cd->reject();
        }
        QApplication::processEvents();
    }
    // Reads the colour painted on the label, not the stored one, and packs it with red in the low
    // byte: QColor(0, 128, 0) gives 256 * 128 = 32768, and pure blue gives 65536 * 255 = 16711680.
    Colour shown(int i)
    {
        auto* l = d->findChild<QLabel*>(QStringLiteral("Label1_%1").arg(i));
        const QColor c = l->palette().color(QPalette::Window);
        return c.red() + 256 * c.green() + 65536 * c.blue();
    }
    QString caption() { return d->findChild<QGroupBox*>(QStringLiteral("Frame1"))->title(); }
    // A copy of the stored colours in row order, so index i here matches Option1_i, Label1_i and
    // Defaults[i]. Moving an entry would break each loop that compares them.
    std::array<Colour, colam::SwatchCount> variables()
    {
        const PlotState& s = st();
        return {s.CouleurAxes,    s.CouleurFond,    s.CouleurTrace,   s.CouleurProjOx,
                s.CouleurProjOy,  s.CouleurProjOz,  s.CouleurProjXOy, s.CouleurProjXOz,
                s.CouleurProjYOz, s.CouleurTang,    s.CouleurRayon};
    }

    // Found among the children of the window, which owns it; the tests never delete it.
    colam* d = nullptr;
};

} // namespace

TEST_F(ColamTest, RowsShowTheColoursOfThePlotState)
{
    open();
    openDialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Choisissez  des couleurs harmonieuses"));
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_EQ(caption(), QStringLiteral("Bonnes Couleurs"));
    // In row order: the index is also the number in the names of the radio button and the label.
    const char* const labels[] = {"AXES",      "FOND",      "TRACE",     "Proj/(Ox)",
                                    "Proj/(Oy)", "Proj/(Oz)", "Proj/xOy",  "Proj/xOz",
                                    "Proj/yOz",  "Tang",      "Rayon"};
    for (int i = 0; i < colam::SwatchCount; ++i) {
        auto* b = d->findChild<QRadioButton*>(QStringLiteral("Option1_%1").arg(i));
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->text(), QString::fromLatin1(labels[i]));
        EXPECT_EQ(shown(i), Defaults[i]) << "row " << i;
    }
}

TEST_F(ColamTest, InvertingTwiceRestoresAndOnceStoresEveryComplement)
{
    open();
    openDialog();
    click("Command2");
    for (int i = 0; i < colam::SwatchCount; ++i)
        EXPECT_EQ(shown(i), complement(Defaults[i])) << "row " << i;
    EXPECT_EQ(st().CouleurFond, 0); // the swatches only
    click("Command2");
    for (int i = 0; i < colam::SwatchCount; ++i)
        EXPECT_EQ(shown(i), Defaults[i]) << "row " << i;

    // Third inversion: the swatches hold the complements again when OK stores them, so the
    // background goes from 0 to 16777215.
    click("Command2");
    click("Command1");
    EXPECT_FALSE(d->isVisible());
    const auto v = variables();
    for (int i = 0; i < colam::SwatchCount; ++i)
        EXPECT_EQ(v[static_cast<std::size_t>(i)], complement(Defaults[i])) << "row " << i;
    EXPECT_EQ(w->drawingArea()->background(), colours::White);
    // The axes follow the new background: black on white.
    EXPECT_EQ(st().CouleurRepere, colours::Black);
    EXPECT_GT(whitish(true), 200);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ColamTest, PrintPresetGivesBlackOnWhiteAndVisibleAxes)
{
    open();
    trigger("mnufa_1"); // a red helix, erased by the new background
    // Red must be there first, otherwise finding none at the end would prove nothing.
    ASSERT_GT(reddish(), 50);
    openDialog();
    click("Command3");
    EXPECT_EQ(shown(1), colours::White);
    // Every row but 1, the background, which the preset makes white.
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(shown(i), colours::Black) << "row " << i;
    click("Command1");
    const auto v = variables();
    EXPECT_EQ(v[1], colours::White);
    for (int i : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10})
        EXPECT_EQ(v[static_cast<std::size_t>(i)], colours::Black) << "row " << i;
    EXPECT_EQ(w->drawingArea()->background(), colours::White);
    EXPECT_EQ(st().CouleurRepere, colours::Black);
    // Only the axes on the new background: black, and no curve left.
    EXPECT_GT(whitish(true), 200);
    EXPECT_EQ(reddish(), 0);
}

TEST_F(ColamTest, OkWithTheSameBackgroundKeepsTheAxesColour)
{
    open();
    // A colour that neither the default nor a recomputation for a black background is expected to
    // give, so finding it after OK shows that the axes colour was left alone.
    st().CouleurRepere = colours::Yellow;
    openDialog();
    pickColour(2, QColor(0, 0, 255));
    click("Command1");
    EXPECT_EQ(st().CouleurTrace, colours::Blue);
    EXPECT_EQ(st().CouleurRepere, colours::Yellow);
    EXPECT_EQ(w->drawingArea()->background(), colours::Black);
    // The axes in yellow (antialiased).
    const QImage& im = image();
    int yellowPixels = 0;
    // Bounded by both sizes: pixels beyond the visible area are not counted, and pixelColor() is
    // not asked for a point outside the image.
    for (int y = 0; y < std::min(im.height(), w->drawingArea()->height()); ++y)
        for (int x = 0; x < std::min(im.width(), w->drawingArea()->width()); ++x) {
            const QColor c = im.pixelColor(x, y);
            // The comparison adds 0 or 1. A yellow line pixel half covered over black is about
            // (127, 127, 0) and still counts; fainter edges do not.
            yellowPixels += c.red() > 120 && c.green() > 120 && c.blue() < 60;
        }
    EXPECT_GT(yellowPixels, 200);
}

TEST_F(ColamTest, AChosenColourGoesToItsRowOnlyAndTheCaptionShowsIt)
{
    open();
    openDialog();
    pickColour(9, QColor(255, 0, 0));
    EXPECT_EQ(shown(9), 255);
    // The number is padded with zeros to seven digits; white needs eight and is shown whole, as
    // the next choice checks.
    EXPECT_EQ(caption(), QStringLiteral("Couleur = 0000255"));
    EXPECT_EQ(st().CouleurTang, 16711935); // not before "OK RETOUR"
    pickColour(9, QColor(255, 255, 255));
    EXPECT_EQ(caption(), QStringLiteral("Couleur = 16777215"));
    // Choosing the selected row again opens the chooser again.
    pickColour(9, QColor(0, 128, 0));
    EXPECT_EQ(shown(9), 32768);
    click("Command1");
    EXPECT_EQ(st().CouleurTang, 32768);
    EXPECT_EQ(st().CouleurRayon, 8454143);
    auto v = variables();
    // Row 9 was checked above; with its default put back in the copy, one loop shows that the ten
    // other rows did not move.
    v[9] = Defaults[9];
    for (int i = 0; i < colam::SwatchCount; ++i)
        EXPECT_EQ(v[static_cast<std::size_t>(i)], Defaults[i]) << "row " << i;
}

TEST_F(ColamTest, OkWaitsWhileATraceRuns)
{
    open();
    openDialog();
    click("Command2");
    // Set by hand in place of a real trace. OK must then leave the dialog open and the state as it
    // was; once the flag is cleared, the second click stores the same inverted swatches, which
    // were not lost.
    st().traceRunning = true;
    click("Command1");
    st().traceRunning = false;
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(st().CouleurFond, colours::Black);
    click("Command1");
    EXPECT_EQ(st().CouleurFond, colours::White);
}

TEST_F(ColamTest, ACancelledChooserKeepsTheRowsColour)
{
    open();
    openDialog();
    pickColour(3, std::nullopt);
    EXPECT_EQ(shown(3), Defaults[3]);
    EXPECT_EQ(caption(), QStringLiteral("Bonnes Couleurs"));
    // OK is pressed all the same, to show that the cancelled row stores its former colour.
    click("Command1");
    EXPECT_EQ(st().CouleurProjOx, Defaults[3]);
}

TEST_F(ColamTest, ClosingByTheFrameStoresNothingAndReopeningShowsTheState)
{
    open();
    openDialog();
    pickColour(2, QColor(0, 255, 0));
    // Turns the background swatch white, so that black at the reopening can come only from a
    // refresh.
    click("Command3");
    d->close();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w->isEnabled());
    const auto v = variables();
    for (int i = 0; i < colam::SwatchCount; ++i)
        EXPECT_EQ(v[static_cast<std::size_t>(i)], Defaults[i]) << "row " << i;
    // Kept between openings, refreshed from the plot state.
    st().CouleurTrace = colours::Yellow;
    colam* before = d;
    openDialog();
    // The same object comes back: closing hides the dialog and does not destroy it, so leftover
    // swatches would show here if opening did not reload them.
    EXPECT_EQ(d, before);
    EXPECT_EQ(shown(2), colours::Yellow);
    EXPECT_EQ(shown(1), colours::Black);
    EXPECT_EQ(caption(), QStringLiteral("Bonnes Couleurs"));
}

TEST_F(ColamTest, TheParametersDialogBringsTheDefaultColoursBack)
{
    open();
    openDialog();
    click("Command2");
    click("Command1");
    // The colours must differ from the defaults first, or the comparison at the end would pass
    // without the parameters dialog doing anything.
    ASSERT_EQ(st().CouleurFond, colours::White);
    trigger("mnupara_0");
    auto* p = w->findChild<QDialog*>(QStringLiteral("param"));
    ASSERT_NE(p, nullptr);
    // Clicked directly because click() searches the colours dialog, which has a Command1 of its
    // own.
    QTest::mouseClick(p->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    QApplication::processEvents();
    const auto v = variables();
    for (int i = 0; i < colam::SwatchCount; ++i)
        EXPECT_EQ(v[static_cast<std::size_t>(i)], Defaults[i]) << "row " << i;
    EXPECT_EQ(w->drawingArea()->background(), colours::Black);
}
