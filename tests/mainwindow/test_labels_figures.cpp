// Labels on the drawing, the labels dialog and figure files, driven from
// the main window as a user would.

#include "windowfixture.h"

#include "dialogs/texto.h"
#include "mainwindow/exportimage.h"
#include "mainwindow/figures.h"
#include "mainwindow/labels.h"
#include "mainwindow/readouts.h"
#include "plot/figure.h"
#include "plot/plotfields.h"
#include "services/history.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <cmath>

#include <unistd.h>

using namespace kaltest;
using kal::FigureLabel;

namespace {

// Labels are made, edited, dragged and deleted through simulated mouse events, menus and the
// labels dialog, then read back from kal::Labels, from saved figures and from image pixels. Widget
// 0 is the template and also carries the caption of a figure, so the user's labels count from 1.
// The figure tests share these helpers: they write a figure with the save command or with
// figureToText, replace askFile so that no file dialog opens, and trigger the read command.
// Scripted answers and askFile must be in place before the command that uses them, and open()
// comes before anything that touches the window.
class LabelsTest : public WindowTest {
protected:
    kal::Labels& lab() { return *w->labels(); }
    kal::texto* dlg() { return lab().dialog(); }
    // Shift + right release on the drawing at (x, y) twips, then the dialog:
    // the text typed, "OK,Retour".
    void newLabel(double x, double y, const QString& text, bool confirm = true)
    {
        // A failed ASSERT in this helper leaves only the helper, not the test that called it.
        w->placeLabel(x, y);
        ASSERT_NE(dlg(), nullptr);
        auto* t = dlg()->findChild<QLineEdit*>(QStringLiteral("Text1"));
        // Typed (setText: keyClicks takes only ASCII).
        t->setText(text);
        // Without confirmation the dialog is rejected as a cancel would do, and the label under
        // construction has to disappear with it.
        if (confirm)
            QTest::mouseClick(dlg()->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
        else
            dlg()->reject();
        QApplication::processEvents();
    }
    // Only the release is sent, since that is what asks the question. The modifiers choose which:
    // none for the colour, Shift for the font, Control for the size.
    void rightRelease(int k, Qt::KeyboardModifiers m)
    {
        QLabel* l = lab().widget(k);
        QTest::mouseRelease(l, Qt::RightButton, m, QPoint(2, 2));
    }
    // A label whose dialog is still open is not in this list, nor is the template.
    QStringList texts()
    {
        QStringList t;
        for (const FigureLabel& l : lab().figureLabels())
            t << l.text;
        return t;
    }
};

} // namespace

TEST_F(LabelsTest, CreateThreeDeleteTheFirstTheOthersMoveDownInPlace)
{
    open();
    newLabel(1000, 1000, QStringLiteral("A"));
    newLabel(2000, 1500, QStringLiteral("B"));
    newLabel(3000, 2000, QStringLiteral("C"));
    ASSERT_EQ(texts(), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(lab().widget(2)->isVisible());
    EXPECT_EQ(lab().widget(2)->toolTip(), QStringLiteral("Label n° 2/3__B"));
    // Taken before the deletion: B changes its number from 2 to 1 but must keep its place on the
    // drawing and its stored left of 2000.
    const QPoint posB = lab().widget(2)->pos();
    QTest::mouseDClick(lab().widget(1), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(texts(), (QStringList{"B", "C"}));
    EXPECT_EQ(lab().widget(1)->pos(), posB);
    EXPECT_EQ(lab().label(1).left, 2000);
    // The number and the total in the tooltip both follow the deletion: 2/3 becomes 1/2.
    EXPECT_EQ(lab().widget(1)->toolTip(), QStringLiteral("Label n° 1/2__B"));
    // The template is never deleted.
    QTest::mouseDClick(lab().widget(0), Qt::LeftButton);
    EXPECT_EQ(lab().NbLabels(), 2);
    // "Efface Ecran" removes them.
    trigger("mnupara_5");
    EXPECT_EQ(lab().NbLabels(), 0);
}

TEST_F(LabelsTest, ALabelNotConfirmedIsRemoved)
{
    open();
    newLabel(1000, 1000, QStringLiteral("gardé"));
    newLabel(2000, 1000, QStringLiteral("jamais confirmé"), false);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("gardé")});
}

TEST_F(LabelsTest, RightReleaseAsksColourFontOrSize)
{
    open();
    newLabel(1000, 1000, QStringLiteral("x"));
    // The answers "7" and "" both fall back to the complement of this colour, which stays readable
    // on the background.
    const kal::Colour background = w->drawingArea()->background();
    // The filled column decides what is compared: font if it is set, else size if it is not 0,
    // else colour. Colours hold red in the low byte, so answer 2 (Rouge) gives 255 and answer 4
    // (Vert) gives 65280, that is 255 * 256.
    struct Case {
        Qt::KeyboardModifiers keys;
        const char* answer;
        kal::Colour colour;
        const char* font;
        double size;
    } cases[] = {
        {Qt::NoModifier, "2", 255, nullptr, 0},
        {Qt::NoModifier, "7", kal::complement(background), nullptr, 0},
        {Qt::NoModifier, "", kal::complement(background), nullptr, 0},
        {Qt::NoModifier, "4", 65280, nullptr, 0},
        {Qt::ShiftModifier, "2.6", 0, "Symbol", 0},
        {Qt::ShiftModifier, "-1", 0, "Algerian", 0},
        {Qt::ShiftModifier, "rien", 0, "Arial", 0},
        {Qt::ShiftModifier, "1", 0, "Bookman Old Style", 0},
        {Qt::ControlModifier, "14", 0, nullptr, 14},
        {Qt::ControlModifier, "0", 0, nullptr, 14},
        {Qt::ControlModifier, "", 0, nullptr, 14},
    };
    // The rows act one after another on the same label, so their order matters: "14" sets the
    // size, then "0" and "" must leave it at 14.
    for (const Case& c : cases) {
        // Queued before the release, because the question is asked while that event is handled.
        prompts->answers = {QString::fromUtf8(c.answer)};
        rightRelease(1, c.keys);
        const FigureLabel l = lab().label(1);
        if (c.font)
            EXPECT_EQ(l.font, QString::fromLatin1(c.font)) << c.answer;
        else if (c.size)
            EXPECT_EQ(l.size, c.size) << c.answer;
        else
            EXPECT_EQ(l.colour, c.colour) << c.answer;
    }
    EXPECT_TRUE(prompts->prompts.contains(
        QStringLiteral("Couleur du texte de ce label | 0)Blanc ou noir 1)Bleu 2)Rouge 3 Jaune 4) Vert")));
    // This question can only have been recorded after the size 14 was applied, so it also shows
    // that the current size is quoted.
    EXPECT_TRUE(prompts->prompts.contains(
        QStringLiteral("taille actuelle : 14 | Tapez la nouvelle taille de police")));
    // A size above 200 is asked again.
    prompts->answers = {QStringLiteral("500"), QStringLiteral("30")};
    // 500 is refused and uses up the first answer; the second question gets 30.
    rightRelease(1, Qt::ControlModifier);
    EXPECT_EQ(lab().label(1).size, 30);
}

TEST_F(LabelsTest, TheDialogMenuListsTheLabelsAndLoadsTheirLook)
{
    open();
    newLabel(1000, 1000, QStringLiteral("premier"));
    // Label 1 made red, bold, size 12 through the dialog of the next label.
    prompts->answers = {QStringLiteral("2")};
    rightRelease(1, Qt::NoModifier);
    // Called directly instead of through newLabel, which would close the dialog this test works
    // in.
    w->placeLabel(2000, 2000);
    kal::texto* t = dlg();
    QMenu* menu = t->findChild<QMenu*>(QStringLiteral("mnulabels"));
    ASSERT_NE(menu, nullptr);
    // The labels, the one being made last (with the template's text); the
    // next items hidden.
    QAction* one = t->findChild<QAction*>(QStringLiteral("mnul_1"));
    QAction* two = t->findChild<QAction*>(QStringLiteral("mnul_2"));
    QAction* three = t->findChild<QAction*>(QStringLiteral("mnul_3"));
    EXPECT_EQ(one->text(), QStringLiteral("premier"));
    EXPECT_TRUE(one->isVisible());
    EXPECT_EQ(two->text(), QStringLiteral("texte à afficher"));
    EXPECT_TRUE(two->isVisible());
    EXPECT_FALSE(three->isVisible());
    // Choosing label 1 copies its text and look into the dialog of label 2; from here on the
    // changes concern label 2.
    one->trigger();
    EXPECT_EQ(t->findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QStringLiteral("premier"));
    EXPECT_TRUE(t->findChild<QRadioButton*>(QStringLiteral("Option2_1"))->isChecked()); // Rouge
    t->findChild<QCheckBox*>(QStringLiteral("Check1_0"))->setChecked(true);
    auto* sizes = t->findChild<QListWidget*>(QStringLiteral("List1"));
    ASSERT_EQ(sizes->count(), 18);
    // Row 3 is the fourth size of the list and the one expected on the label below.
    sizes->setCurrentRow(3); // "12"
    // Enter moves to "OK,Retour" without applying.
    QTest::keyClick(t->findChild<QLineEdit*>(QStringLiteral("Text1")), Qt::Key_Return);
    EXPECT_TRUE(t->isVisible());
    QTest::mouseClick(t->findChild<QPushButton*>(QStringLiteral("Command1")), Qt::LeftButton);
    // Red and the text came from label 1, bold and 12 from the dialog. The place is not copied:
    // left is still the 2000 given to placeLabel.
    const FigureLabel l2 = lab().label(2);
    EXPECT_EQ(l2.text, QStringLiteral("premier"));
    EXPECT_EQ(l2.colour, 255);
    EXPECT_TRUE(l2.bold);
    EXPECT_EQ(l2.size, 12);
    EXPECT_EQ(l2.left, 2000);
    // Label 1 itself is unchanged.
    EXPECT_FALSE(lab().label(1).bold);
}

TEST_F(LabelsTest, TwelveLabelsStayReachableFromTheMenu)
{
    open();
    for (int i = 1; i <= 12; ++i)
        newLabel(100.0 * i, 100.0 * i, QStringLiteral("L%1").arg(i));
    w->placeLabel(5000, 5000);
    QMenu* following = dlg()->findChild<QMenu*>(QStringLiteral("mnulsuivants"));
    ASSERT_NE(following, nullptr);
    // With the one being made there are 13 labels; the menu itself takes ten, so 13 - 10 = 3 go to
    // the submenu and index 1 there is label 12.
    ASSERT_EQ(following->actions().size(), 3); // 11, 12 and the one being made
    EXPECT_EQ(following->actions()[1]->text(), QStringLiteral("L12"));
    following->actions()[1]->trigger();
    EXPECT_EQ(dlg()->findChild<QLineEdit*>(QStringLiteral("Text1"))->text(), QStringLiteral("L12"));
}

TEST(LabelText, GreekShowsTheLettersOfTheSymbolKeys)
{
    // The change to Greek is made for display only: l.text keeps the typed keys, and the same text
    // reads plainly again in Arial. Characters such as "=" and "2" pass through.
    FigureLabel l;
    l.font = QStringLiteral("Symbol");
    l.text = QStringLiteral("abgp = 2q");
    EXPECT_EQ(kal::shownText(l), QStringLiteral("αβγπ = 2θ"));
    l.font = QStringLiteral("Arial");
    EXPECT_EQ(kal::shownText(l), QStringLiteral("abgp = 2q"));
}

// --- figures ----------------------------------------------------------------

namespace {

// Built on LabelsTest so that a figure can be given labels before it is saved.
class FiguresTest : public LabelsTest {
protected:
    // A figure read back is compared pixel for pixel with the picture it
    // was made from: no progress repaint in the middle of a slow trace.
    FiguresTest() { progressInterval = std::chrono::hours(1); }
    // Mostly used to replace askFile, the function that asks which figure to read.
    kal::Figures* figures()
    {
        return w->feature<kal::Figures>();
    }
    // DossierFig() ends with its separator, so the name is simply appended. The folder changes
    // with the mode: a path taken in space still points to the space folder after a switch to the
    // plane.
    QString figPath(const QString& name) { return w->DossierFig() + name; }
};

} // namespace

TEST_F(FiguresTest, SaveThenReadRedrawsTheSamePictureWithItsLabels)
{
    open();
    w->traceRecord(1);
    newLabel(1500, 1200, QStringLiteral("une hélice"));
    // Pending repaints are carried out first, so that the picture taken is the finished one.
    QApplication::processEvents();
    const QImage before = image();
    const int rows = st().NbRangs;
    // With no row, the comparison after the reading would not cover the curves.
    ASSERT_GE(rows, 1);

    // The name is given without extension; the file is expected as essai.fig.
    prompts->answers = {QStringLiteral("essai")};
    trigger("mnumemfig_0");
    const QString path = figPath(QStringLiteral("essai.fig"));
    ASSERT_TRUE(QFile::exists(path)) << prompts->messages.join('\n').toStdString();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // Six lines of settings, 32 for each row and 9 for each label: one row and one label make 6 +
    // 32 + 9 = 47 line ends.
    EXPECT_EQ(text.count("\r\n"), 6 + 32 * rows + 9);

    // Another eye, shown in the side panel.
    const QString sight = label("Label3");
    st().Xviseur = 3;
    w->affviseur();
    // The panel must really show something else first, or finding the old text again after the
    // reading would prove nothing.
    ASSERT_NE(label("Label3"), sight);

    // Another picture, then the figure read back.
    trigger("mnupara_5");
    EXPECT_EQ(lab().NbLabels(), 0);
    // Stands in for the file dialog, and checks on the way that it would open in the folder of
    // figures.
    figures()->askFile = [&](QWidget*, const QString& dir) {
        EXPECT_EQ(dir, w->DossierFig());
        return path;
    };
    // Messages left by the saving would otherwise shift the index used below.
    prompts->messages.clear();
    trigger("mnumemfig_1");
    ASSERT_FALSE(prompts->messages.isEmpty());
    EXPECT_EQ(prompts->messages[0], QStringLiteral("Nre de fonctions %1\nNbre de labels 1").arg(rows));
    EXPECT_EQ(st().NbRangs, rows);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("une hélice")});
    EXPECT_TRUE(lab().widget(0)->isVisible()); // the caption
    QApplication::processEvents();
    // Exact equality of the pixels: curves, labels, caption-free background and eye must all come
    // back as they were.
    EXPECT_EQ(image(), before);
    // The panels show the eye of the figure and the ranges now in force.
    EXPECT_EQ(label("Label3"), sight);
    EXPECT_EQ(label("Label2"), kal::rangesText(st()));
}

// The open-file dialog of "Lire un écran mémorisé" offers one filter, read
// once: "Figures (*.fig)".
TEST_F(FiguresTest, TheOpenDialogOffersTheFigureFilterOnce)
{
    open();
    QStringList filters;
    QString title;
    // The real askFile runs here, so the timer has to be queued before the call that blocks on the
    // dialog.
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            filters = d->nameFilters();
            title = d->windowTitle();
            d->reject();
        }
    });
    const QString chosen = figures()->askFile(w.get(), w->DossierFig());
    // A cancelled dialog gives an empty path.
    EXPECT_EQ(chosen, QString());
    EXPECT_EQ(title, QStringLiteral("Lire un écran mémorisé"));
    // The whole list is compared, so the same filter offered a second time would fail.
    EXPECT_EQ(filters, QStringList{QStringLiteral("Figures (*.fig)")});
}

TEST_F(FiguresTest, NamesAreSimpleAndAnExistingFigureIsReplacedOnlyOnYes)
{
    open();
    // Cancelled, empty, or not a simple name: nothing is written.
    for (const std::optional<QString>& a :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("../x")),
          std::optional<QString>(QStringLiteral(".cachee"))}) {
        prompts->answers = {a};
        trigger("mnumemfig_0");
    }
    // Hidden files are listed too, otherwise a file named .cachee.fig would go unnoticed.
    EXPECT_TRUE(QDir(w->DossierFig()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    prompts->answers = {QStringLiteral("f")};
    trigger("mnumemfig_0");
    const QString path = figPath(QStringLiteral("f.fig"));
    ASSERT_TRUE(QFile::exists(path));
    // Emptying the file makes a replacement visible by its size alone: 0 bytes means untouched,
    // more means written again.
    QFile(path).open(QIODevice::WriteOnly | QIODevice::Truncate);
    prompts->yes = false;
    prompts->answers = {QStringLiteral("f")};
    trigger("mnumemfig_0");
    EXPECT_EQ(QFileInfo(path).size(), 0);
    prompts->yes = true;
    prompts->answers = {QStringLiteral("f")};
    trigger("mnumemfig_0");
    EXPECT_GT(QFileInfo(path).size(), 0);
}

TEST_F(FiguresTest, ADamagedFigureOrAMissingListChangesNothing)
{
    open();
    // Something must be on the drawing, a curve and a label, for "changes nothing" to have a
    // meaning.
    w->traceRecord(1);
    newLabel(1000, 1000, QStringLiteral("reste"));
    const int rows = st().NbRangs;
    const QString bad = figPath(QStringLiteral("abimee.fig"));
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The fourth line holds three numbers where the well-formed figure below has eight. The lines
    // before it are sound, so none of them may take effect before the whole file has been
    // understood.
    f.write("True\r\nLico.lsu\r\n-1 1 -1 1 -1 1\r\n1 2 3\r\n");
    f.close();
    const QString noList = figPath(QStringLiteral("sansliste.fig"));
    QFile g(noList);
    ASSERT_TRUE(g.open(QIODevice::WriteOnly));
    // This one is well formed; only the list it names does not exist, which is found out after the
    // text has been read.
    g.write("False\r\nAbsente.lsu\r\n-1 1 -1 1 -1 1\r\n10 10 5 0.1 -10 -10 -5 0\r\n0 0 0 1\r\n0 0 9000 7000\r\n");
    g.close();
    for (const QString& p : {bad, noList}) {
        figures()->askFile = [&](QWidget*, const QString&) { return p; };
        prompts->messages.clear();
        trigger("mnumemfig_1");
        // One message for each refusal, and no summary of functions and labels after it.
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_EQ(st().NbRangs, rows);
        EXPECT_TRUE(st().ModeEspace);
        EXPECT_EQ(texts(), QStringList{QStringLiteral("reste")});
    }
    // The messages are cleared on each pass, so this one belongs to the second file and must name
    // the list that was not found.
    EXPECT_TRUE(prompts->messages[0].contains(QLatin1String("Absente.lsu")));
}

TEST_F(FiguresTest, APlaneFigureReadInSpaceSwitchesModeAndSkipsAMissingRecord)
{
    open();
    ASSERT_TRUE(st().ModeEspace);
    kal::Figure fig;
    fig.settings.ModePlan = true;
    fig.FichierListe = QStringLiteral("Lico.lsu");
    fig.settings.FondBlanc = 1;
    kal::PlotState s;
    // Record 1 exists in the list and 999 does not: the first is traced, the second is skipped
    // without giving up the figure.
    fig.rows = {kal::rowOfSettings(s, 1), kal::rowOfSettings(s, 999)};
    // Taken while the window is still in space, so the file lies in the space folder although it
    // describes a plane figure.
    const QString path = figPath(QStringLiteral("plan.fig"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kal::figureToText(fig));
    f.close();
    figures()->askFile = [&](QWidget*, const QString&) { return path; };
    trigger("mnumemfig_1");
    EXPECT_TRUE(st().ModePlan);
    EXPECT_EQ(w->FichierListe(), QStringLiteral("Lico.lsu"));
    // The folder offered for figures follows the mode that the figure brought.
    EXPECT_TRUE(w->DossierFig().endsWith(QLatin1String("Plan_fig/")));
    EXPECT_EQ(st().NbRangs, 1);
    EXPECT_EQ(w->drawingArea()->background(), kal::colours::White);
    // The first message is the summary of the figure, the second counts the curve left out.
    ASSERT_EQ(prompts->messages.size(), 2) << prompts->messages.join('\n').toStdString();
    EXPECT_TRUE(prompts->messages[1].contains(QLatin1String("1 courbe(s)")));
}

TEST_F(FiguresTest, AFigureThatIsALinkLoopIsNamedSo)
{
    open();
    const QString a = figPath(QStringLiteral("a.fig")), b = figPath(QStringLiteral("b.fig"));
    // The targets are relative and so resolved in the folder of the links themselves: a.fig leads
    // to b.fig, which leads back to a.fig.
    ASSERT_EQ(::symlink("b.fig", QFile::encodeName(a).constData()), 0);
    ASSERT_EQ(::symlink("a.fig", QFile::encodeName(b).constData()), 0);
    figures()->askFile = [&](QWidget*, const QString&) { return a; };
    trigger("mnumemfig_1");
    ASSERT_EQ(prompts->messages.size(), 1);
    // The chain is spelled out with full paths and ends on the name it began with, so the user
    // sees where it closes.
    EXPECT_TRUE(prompts->messages[0].contains(
        QStringLiteral("c'est une boucle de liens symboliques : %1 → %2 → %1")
            .arg(QDir::toNativeSeparators(a), QDir::toNativeSeparators(b))))
        << prompts->messages[0].toStdString();
    // Opening or testing such a link fails much as for a file that is not there, so the loop has
    // to be recognised before that reason is given.
    EXPECT_FALSE(prompts->messages[0].contains(QStringLiteral("introuvable")));
}

TEST(PlaceOnScreens, AWindowIsKeptWhollyOnTheScreenItShowsOnMost)
{
    // Two screens side by side, the right one smaller and lower.
    const QRect left(0, 0, 1920, 1040), right(1920, 200, 1280, 800);
    // A window from x = 1500 to 2300 has 420 pixels on the left screen and 380 on the right, so it
    // goes left, to 1920 - 800 = 1120. Touching no screen, the one at 9000 goes to the right
    // screen, whose edge is 1920 + 1280 = 3200, hence 3200 - 800 = 2400. Sizes are cut to the
    // screen before placing: 2000 high becomes 800.
    const struct {
        const char* what;
        QRect wanted, placed;
    } cases[] = {
        {"inside: kept", {100, 50, 800, 600}, {100, 50, 800, 600}},
        {"across, mostly on the left", {1500, 0, 800, 600}, {1120, 0, 800, 600}},
        {"across, mostly on the right", {1800, 300, 800, 600}, {1920, 300, 800, 600}},
        {"far right: the right screen", {9000, 400, 800, 600}, {2400, 400, 800, 600}},
        {"above and left of everything", {-5000, -3000, 800, 600}, {0, 0, 800, 600}},
        {"larger than the screen", {-10, -10, 4000, 3000}, {0, 0, 1920, 1040}},
        {"taller than the right screen", {2000, 100, 600, 2000}, {2000, 200, 600, 800}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kal::placeOnScreens(c.wanted, {left, right}), c.placed) << c.what;
    // With no screen known there is nothing to fit into, and the wanted place comes back
    // unchanged.
    EXPECT_EQ(kal::placeOnScreens({-50, 0, 10, 10}, {}), QRect(-50, 0, 10, 10));
}

TEST_F(FiguresTest, AFigureNeverPutsTheWindowOffTheScreen)
{
    open();
    // The available geometry leaves out what the desktop reserves, such as a task bar.
    const QRect screen = w->screen()->availableGeometry();
    const double tx = w->drawingArea()->twipsPerPixelX(), ty = w->drawingArea()->twipsPerPixelY();
    const QRect at = w->frameGeometry();
    // The values are twips held in doubles, apart from the height, which has 16 bits and ends at
    // 32767. 1.0e300 fits no int, so it has to be limited before it is converted to pixels.
    const struct {
        const char* what;
        kal::FigureGeometry window;
    } cases[] = {
        {"far to the right and below", {1.0e7, 1.0e6, 9000, 7000}},
        {"far to the left and above", {-1.0e9, -3.0e5, 9000, 7000}},
        {"larger than any screen", {0, 0, 1.0e12, 32767}},
        {"beyond what a number of pixels holds", {1.0e300, -1.0e300, 1.0e300, 5000}},
    };
    for (const auto& c : cases) {
        kal::Figure fig;
        fig.FichierListe = QStringLiteral("Lisurf.lsu");
        fig.window = c.window;
        const QString path = figPath(QStringLiteral("loin.fig"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(kal::figureToText(fig));
        f.close();
        figures()->askFile = [&](QWidget*, const QString&) { return path; };
        prompts->messages.clear();
        trigger("mnumemfig_1");
        ASSERT_FALSE(prompts->messages.isEmpty()) << c.what;
        // An impossible place is no reason to refuse the figure: the normal summary must still
        // come first.
        EXPECT_TRUE(prompts->messages[0].startsWith(QStringLiteral("Nre de fonctions")))
            << c.what << ": " << prompts->messages[0].toStdString();
        // The frame is tested, not only the inside, so the title bar also stays within reach.
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << c.what;
        EXPECT_GT(w->width(), 0);
        // The move was made as asked, as far as the screen allows.
        if (c.window.left > 0)
            EXPECT_EQ(w->frameGeometry().right(), screen.right()) << c.what;
        else if (c.window.left < 0)
            EXPECT_EQ(w->frameGeometry().left(), screen.left()) << c.what;
    }

    // A place on the screen is kept as the figure has it.
    kal::Figure fig;
    fig.FichierListe = QStringLiteral("Lisurf.lsu");
    // Half the size and a small shift from the starting place: it fits on the screen, so nothing
    // should be corrected.
    const QRect figurePlace(at.x() + 20, at.y() + 10, at.width() / 2, at.height() / 2);
    // Pixels are turned into twips as a figure stores them: at 15 twips to the pixel, x = 100 is
    // written as 1500. The height must stay within 16 bits.
    fig.window = {figurePlace.x() * tx, figurePlace.y() * ty, figurePlace.width() * tx,
                  std::int16_t(figurePlace.height() * ty)};
    const QString path = figPath(QStringLiteral("ici.fig"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kal::figureToText(fig));
    f.close();
    figures()->askFile = [&](QWidget*, const QString&) { return path; };
    trigger("mnumemfig_1");
    // The place in a figure is that of the inside of the window, hence geometry() here and not
    // frameGeometry().
    EXPECT_EQ(w->geometry(), figurePlace);
}

TEST_F(LabelsTest, ExportedPicturesCarryTheLabels)
{
    open();
    newLabel(1500, 1500, QStringLiteral("VERT VERT"));
    prompts->answers = {QStringLiteral("4")}; // green
    rightRelease(1, Qt::NoModifier);
    const QString path = QDir(dir.path()).filePath(QStringLiteral("avec_label.png"));
    QString err;
    ASSERT_TRUE(w->feature<kal::ExportImage>()->exportTo(path, QSize(640, 480), &err))
        << err.toStdString();
    const QImage img(path);
    int green = 0;
    // Only the top left part is searched, where the label was put. The limits are loose because
    // the edges of letters are blended with the background, and over 30 clearly green pixels are
    // enough to show the text.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 400; ++x) {
            const QColor c = img.pixelColor(x, y);
            green += c.green() > 150 && c.red() < 90 && c.blue() < 90;
        }
    EXPECT_GT(green, 30);
}

TEST_F(LabelsTest, DraggingALabelMovesItAndTheFigureKeepsItAndOneUndoPutsItBack)
{
    open();
    newLabel(1500, 1500, QStringLiteral("glissé"));
    newLabel(4000, 3000, QStringLiteral("fixe"));
    QLabel* l = lab().widget(1);
    const QPoint before = l->pos();
    const double tx = w->drawingArea()->twipsPerPixelX(), ty = w->drawingArea()->twipsPerPixelY();
    // Counted after both labels are made, so that only the steps added by the drag are measured.
    const int step = w->history()->undoCount();

    // A press that hardly moves (half a double click) moves nothing.
    QTest::mousePress(l, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseMove(l, QPoint(4, 3));
    QTest::mouseRelease(l, Qt::LeftButton, {}, QPoint(4, 3));
    EXPECT_EQ(l->pos(), before);
    // A movement of one pixel is below the threshold of a drag: neither the place nor the undo
    // history may change, or a double click would leave a step behind.
    EXPECT_EQ(lab().label(1).left, 1500);
    EXPECT_EQ(w->history()->undoCount(), step);

    // Press, drag in two moves by (60, 30) pixels, release. The mouse stays
    // where it grabbed the label, which follows it.
    QTest::mousePress(l, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseMove(l, QPoint(3 + 20, 3 + 10));
    // Positions are relative to the label, which has already moved by (20, 10). The point (60, 30)
    // away from the start is therefore at (3 + 40, 3 + 20) on it.
    QTest::mouseMove(l, QPoint(3 + 60 - 20, 3 + 30 - 10));
    // The label has caught up with the mouse, so the grabbed point is again (3, 3).
    QTest::mouseRelease(l, Qt::LeftButton, {}, QPoint(3, 3));
    QApplication::processEvents();
    EXPECT_EQ(l->pos(), before + QPoint(60, 30));
    const double x = std::round(1500 + 60 * tx), y = std::round(1500 + 30 * ty);
    // One pixel of tolerance, because the label moves by whole pixels while its place is kept in
    // twips.
    EXPECT_NEAR(lab().label(1).left, x, tx);
    EXPECT_NEAR(lab().label(1).top, y, ty);
    EXPECT_EQ(lab().label(2).left, 4000); // the other label stays
    // Two moves but one step: the history records the drag as a whole.
    EXPECT_EQ(w->history()->undoCount(), step + 1);

    // The figure keeps the new place: its last label lines are left, top.
    prompts->answers = {QStringLiteral("glisse")};
    trigger("mnumemfig_0");
    QFile f(w->DossierFig() + QStringLiteral("glisse.fig"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    ASSERT_GE(lines.size(), 6 + 18);
    // The text ends with a line end, so the last piece of the split is empty and is taken off,
    // then two labels of 9 lines. With no curve there are 24 lines and 25 pieces, and d = 25 - 1 -
    // 18 = 6, right after the settings.
    const qsizetype d = lines.size() - 1 - 18; // label 1 (the text is line 7 of 9)
    // The figure holds its text in Latin-1, where "é" is a single byte; trimmed() takes off the
    // "\r" left by the split.
    EXPECT_EQ(QString::fromLatin1(lines[d + 6].trimmed()), QStringLiteral("glissé"));
    EXPECT_EQ(lines[d + 7].trimmed().toDouble(), lab().label(1).left);
    EXPECT_EQ(lines[d + 8].trimmed().toDouble(), lab().label(1).top);

    // One undo puts the label back, at its place on the drawing; redo again.
    trigger("mnuannule");
    ASSERT_EQ(texts(), (QStringList{QStringLiteral("glissé"), QStringLiteral("fixe")}));
    EXPECT_EQ(lab().label(1).left, 1500);
    EXPECT_EQ(lab().label(1).top, 1500);
    // The widget must be back on its old pixel, not only the stored values.
    EXPECT_EQ(lab().widget(1)->pos(), before);
    EXPECT_TRUE(w->history()->redo());
    EXPECT_NEAR(lab().label(1).left, x, tx);
    EXPECT_EQ(lab().widget(1)->pos(), before + QPoint(60, 30));
}

TEST_F(LabelsTest, ALabelWaitingForItsDialogIsNotPartOfThePictureAndEscapeRemovesIt)
{
    open();
    newLabel(1000, 1000, QStringLiteral("confirmé"));
    // Shift + right release on the drawing: the dialog opens and takes the
    // keyboard.
    w->placeLabel(3000, 2000);
    QApplication::processEvents();
    ASSERT_NE(dlg(), nullptr);
    EXPECT_TRUE(dlg()->isVisible());
    // While it waits, the figure saved holds only the confirmed label.
    EXPECT_EQ(texts(), QStringList{QStringLiteral("confirmé")});
    prompts->answers = {QStringLiteral("attente")};
    trigger("mnumemfig_0");
    QFile f(w->DossierFig() + QStringLiteral("attente.fig"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    // One label and no curve: 6 + 9 = 15 line ends. The waiting label would add 9 more.
    EXPECT_EQ(text.count("\r\n"), 6 + 9);
    EXPECT_FALSE(text.contains(QString(QStringLiteral("texte à afficher")).toUtf8()));

    // Escape, typed where the keyboard is: the dialog closes, the label is gone.
    QWidget* active = QApplication::activeWindow();
    // The key is sent to the active window, so the test first makes sure that the dialog really
    // took the keyboard.
    ASSERT_EQ(active, dlg());
    QTest::keyClick(active, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(dlg()->isVisible());
    EXPECT_EQ(lab().NbLabels(), 1);
    EXPECT_EQ(texts(), QStringList{QStringLiteral("confirmé")});
}

TEST_F(FiguresTest, TheCaptionGoesWithTheDrawingAndLeavesTheTopGraduationFree)
{
    open();
    // A plane figure whose y axis stands near the left edge: its top
    // graduation is where a caption at the top left would be.
    kal::Figure fig;
    fig.settings.ModePlan = true;
    // Zero lies 1/11 of the way from -1 to 10, which brings the y axis and its numbers under the
    // caption.
    fig.settings.Xmin = -1;
    fig.settings.Xmax = 10;
    fig.FichierListe = QStringLiteral("Lico.lsu");
    kal::PlotState s;
    fig.rows = {kal::rowOfSettings(s, 1)};
    const QString path = figPath(QStringLiteral("gauche.fig"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kal::figureToText(fig));
    f.close();
    figures()->askFile = [&](QWidget*, const QString&) { return path; };
    // An ASSERT inside the lambda ends only the lambda, so a failed reading is reported but the
    // test goes on.
    const auto read = [&] {
        trigger("mnumemfig_1");
        QApplication::processEvents();
        ASSERT_TRUE(st().ModePlan);
        ASSERT_TRUE(lab().widget(0)->isVisible());
    };
    read();
    QLabel* setLegend = lab().widget(0);
    EXPECT_FALSE(setLegend->text().isEmpty());
    const double tx = w->drawingArea()->twipsPerPixelX(), ty = w->drawingArea()->twipsPerPixelY();
    // The height of Ymax on the drawing, in twips: y grows downwards there, so the scaled value is
    // subtracted from the origin.
    const double Yt = st().OrigPlanY - st().Ymax * st().EchelleY;
    ASSERT_GE(Yt, 0);
    // This and the line before are conditions of the test: the top number must be on the drawing
    // and within the width of the caption, or there would be nothing to avoid.
    ASSERT_LT(st().OrigPlanX - 400, setLegend->width() * tx); // under the caption's width
    // The graduation's number stands at (OrigPlanX - 400, Yt + 20): the
    // caption begins below it and stays at the left edge.
    const QFontMetricsF fm(w->drawingArea()->font());
    // The bottom of the number is its top, Yt + 20, plus the height of the font turned into twips.
    // One pixel is allowed for rounding.
    EXPECT_GE(setLegend->y() * ty, Yt + 20 + fm.height() * ty - ty);
    EXPECT_EQ(setLegend->x(), 0);
    // Moving down has a limit: the caption still belongs to the top quarter of the drawing.
    EXPECT_LT(setLegend->y() * ty, st().HauteurDessin / 4);

    // "Efface Ecran", a new list of the mode, a change of mode remove it.
    for (const char* command : {"mnupara_5", "mnulico_0", "mnulifi_0"}) {
        // Each command removes the caption, so the figure is read again before the next one; the
        // reading also brings the window back to the plane.
        read();
        trigger(command);
        EXPECT_FALSE(lab().widget(0)->isVisible()) << command;
    }
}

TEST_F(FiguresTest, TheCaptionStaysAtTheTopLeftWhereNoTextOfTheAxesIs)
{
    open();
    w->traceRecord(1);
    prompts->answers = {QStringLiteral("espace")};
    trigger("mnumemfig_0");
    figures()->askFile = [&](QWidget*, const QString&) {
        return figPath(QStringLiteral("espace.fig"));
    };
    trigger("mnumemfig_1");
    ASSERT_TRUE(lab().widget(0)->isVisible());
    // The counterpart of the plane figure above: with no number in the way, the caption is not
    // moved down at all.
    EXPECT_EQ(lab().widget(0)->pos(), QPoint(0, 0));
}
