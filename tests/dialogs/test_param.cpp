// The parameters dialog driven as a user would, on a real main window:
// fields and boxes of each mode, Enter and double-click, the value readout,
// storing through both buttons with the files compared byte for byte, the
// two choices of what follows, and the values that are refused.

#include "mainwindow/windowfixture.h"

#include "asuser.h"

#include "dialogs/param.h"
#include "plot/axes.h"
#include "plot/format.h"
#include "plot/paramfile.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace kal;
using namespace kaltest;

namespace {

// A file that cannot be opened gives "<absent>", so a missing file compares unequal to an empty
// one, whose bytes are an empty array. Comparing two results therefore also notices a file that
// appeared or vanished between them.
QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

// Each test calls open(), sets the state it wants, then calls openDialog(), which fills d. The
// other helpers look their widgets up under d, so they need an open dialog. d is a plain pointer
// that is not reset when the dialog goes: after closes() has returned true, call openDialog()
// again before using them.
class ParamTest : public WindowTest {
protected:
    // Opens the dialog from its menu item, as the user does.
    param* openDialog()
    {
        trigger("mnupara_0");
        // The dialog is looked up by type among the main window's children. One left over from an
        // earlier round could be found in its place, which is why tests that open it several times
        // assert closes() between rounds.
        d = w->findChild<param*>();
        EXPECT_NE(d, nullptr);
        EXPECT_TRUE(d && d->isVisible());
        return d;
    }
    // Fields and readouts share one numbering: Text1_7 is the field whose value readout_7 shows.
    QLineEdit* text(int k) { return find<QLineEdit>(QStringLiteral("Text1_%1").arg(k)); }
    QString readout(int k) { return find<QLabel>(QStringLiteral("readout_%1").arg(k))->text(); }
    template <class T> T* find(const QString& name)
    {
        T* c = d->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name.toStdString();
        return c;
    }
    template <class T> T* find(const char* name) { return find<T>(QString::fromLatin1(name)); }
    // Replaces the field's text as typed from the keyboard.
    void type(int k, const QString& t)
    {
        // The old text is selected and deleted by a key of its own, because typing an empty string
        // sends no key at all. type(0, "") thus really leaves the field empty.
        QLineEdit* e = text(k);
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Delete);
        QTest::keyClicks(e, t);
    }
    void click(const char* name)
    {
        QTest::mouseClick(find<QAbstractButton>(name), Qt::LeftButton);
        QApplication::processEvents();
    }
    // True once the main window no longer has a param child. Events are processed first, so that a
    // close still in progress can finish.
    bool closes()
    {
        QApplication::processEvents();
        return w->findChild<param*>() == nullptr;
    }
    QString file(const char* name) { return w->DossierCourbes() + QString::fromLatin1(name); }

    param* d = nullptr;
};

} // namespace

TEST_F(ParamTest, OpensFilledAndModalForTheMainWindowOnly)
{
    // The state is changed after open() and before openDialog(), since the dialog takes its
    // contents from the state as it opens.
    open();
    st().Zmin = 0.1f;
    st().Pause = 250;
    st().OrdreBoucles = 2;
    st().Moirure = true;
    st().ProjOy = 1;
    openDialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("CHOISISSEZ BIEN CE QUE VOUS DESIREZ"));
    EXPECT_EQ(d->windowModality(), Qt::WindowModal);
    EXPECT_EQ(d->parentWidget(), w.get());
    EXPECT_FALSE(d->windowFlags() & Qt::WindowStaysOnTopHint);
    // The text the reader reads back: single precision shown with 7 digits.
    EXPECT_EQ(text(4)->text(), QStringLiteral("0.1"));
    // 6.283184 is twice 3.141592, the value the fields give to P.
    EXPECT_EQ(text(7)->text(), QStringLiteral("6.283184"));
    EXPECT_EQ(text(23)->text(), QStringLiteral("250"));
    EXPECT_EQ(readout(7), QStringLiteral("= 6.283184"));
    EXPECT_TRUE(find<QCheckBox>("Check1_6")->isChecked());
    EXPECT_FALSE(find<QCheckBox>("Check1_5")->isChecked());
    EXPECT_TRUE(find<QCheckBox>("Check2")->isChecked());
    EXPECT_TRUE(find<QRadioButton>("Option2_2")->isChecked());
    // Option1_1, which clears and draws the chosen frame, is the choice ticked on opening;
    // Option1_0 retraces the curves in memory.
    EXPECT_TRUE(find<QRadioButton>("Option1_1")->isChecked());
    EXPECT_EQ(find<QPushButton>("Command2")->text(), QStringLiteral("Mé&morisation et retour"));
    EXPECT_EQ(find<QPushButton>("Command1")->text(), QStringLiteral("&Retour sans mémorisation"));
}

TEST_F(ParamTest, ShowsTheFieldsAndBoxesOfTheMode)
{
    open();
    for (bool inSpace : {true, false}) {
        SCOPED_TRACE(inSpace ? "space" : "plane");
        // The mode is set before the dialog is opened, and each round opens a new one, so what is
        // checked is the layout built for that mode.
        st().setSpaceMode(inSpace);
        openDialog();
        for (int k = 0; k < param::FieldCount; ++k) {
            // In the plane the z bounds (4 and 5) and fields 14 to 21 are hidden. Field 13 is
            // still shown, 14 is not, and 22 is shown again.
            const bool spaceOnly = k == 4 || k == 5 || (k >= 14 && k <= 21);
            EXPECT_EQ(text(k)->isVisible(), inSpace || !spaceOnly) << "field " << k;
            EXPECT_EQ(find<QLabel>(QStringLiteral("readout_%1").arg(k))->isVisible(),
                      text(k)->isVisible());
        }
        // Labels are numbered apart from the fields: in the plane 9 to 16 are hidden, while 0 to
        // 8, 17 and 18 stay.
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ(find<QLabel>(QStringLiteral("Label1_%1").arg(i))->isVisible(),
                      inSpace || i < 9 || i > 16)
                << "label " << i;
        // "<z<" stays, "Rotadir" and the pause too.
        EXPECT_EQ(find<QLabel>("Label1_2")->text(), QStringLiteral("<z<"));
        EXPECT_EQ(find<QLabel>("Label1_17")->text(), QStringLiteral("Rotadir"));
        EXPECT_EQ(find<QLabel>("Label1_18")->text(), QStringLiteral("Pause en millisecondes"));
        QCheckBox* orthonormal = find<QCheckBox>("Check1_0");
        // This box goes the other way from the rest: it is shown in the plane, and in space it is
        // both hidden and disabled.
        EXPECT_EQ(orthonormal->isVisible(), !inSpace);
        EXPECT_EQ(orthonormal->isEnabled(), !inSpace);
        for (const char* n : {"Check1_2", "Check1_3", "Check1_4", "Check1_7"})
            EXPECT_EQ(find<QCheckBox>(n)->isVisible(), inSpace) << n;
        for (const char* n : {"Check1_1", "Check1_5", "Check1_6", "Check1_8", "Check1_9",
                              "Check1_10", "Check1_11"})
            EXPECT_TRUE(find<QCheckBox>(n)->isVisible()) << n;
        d->close();
        ASSERT_TRUE(closes());
    }
}

TEST_F(ParamTest, EnterMovesToTheNextFieldFromFieldsZeroToEightOnly)
{
    open();
    const QByteArray mem = bytesOf(file("mem.log"));
    const QByteArray temporary = bytesOf(file("memprovi.log"));
    openDialog();
    for (int k = 0; k < param::FieldCount; ++k) {
        // Focus is set by hand in each round, because Enter has just moved it in the round before,
        // or left it where it was from field 9 on.
        text(k)->setFocus();
        QTest::keyClick(text(k), Qt::Key_Return);
        // Enter in field 8 goes to 9, and Enter in 9 stays in 9. The step from 3 to 4 needs the
        // space mode, as 4 is hidden in the plane.
        QWidget* expected = k < 9 ? text(k + 1) : text(k);
        EXPECT_EQ(d->focusWidget(), expected) << "Enter in field " << k;
    }
    // Enter never presses a button.
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(bytesOf(file("mem.log")), mem);
    EXPECT_EQ(bytesOf(file("memprovi.log")), temporary);
}

TEST_F(ParamTest, EnterInThePlaneSkipsTheHiddenZBounds)
{
    open();
    st().setSpaceMode(false);
    openDialog();
    text(3)->setFocus();
    QTest::keyClick(text(3), Qt::Key_Return);
    // Fields 4 and 5 are hidden here, so the step from 3 lands on 6.
    EXPECT_EQ(d->focusWidget(), text(6));
}

TEST_F(ParamTest, TheReadoutShowsTheValueAsItWillBeReadAndMarksWhatCannot)
{
    open();
    // Set before the dialog opens, so that "y" typed in a field has a known value, 2.5.
    st().PointY = 2.5;
    openDialog();
    // readBack is the whole readout in the first table, but just a fragment the readout must
    // contain in the table of refusals.
    struct Case {
        int field;
        const char* text;
        const char* readBack;
    };
    // P is 3.141592 and needs no multiplication sign, so -2P gives -6.283184; a comma is read as a
    // decimal point. In -1/3E30 the divisor is 3E30, hence -3.3333333E-31. The same 1/3 shows
    // sixteen digits in field 1, held in double precision, and eight in field 4, held in single
    // precision.
    const Case testCase[] = {
        {0, "P", "= 3.141592"},
        {0, "1/2", "= 0.5"},
        {0, "-2P", "= -6.283184"},
        {0, "0,5", "= 0.5"},
        {0, "1.5E3", "= 1500"},
        {2, "y", "= 2.5"},          // the last point's y
        {2, "5", "= 5"},
        {8, "b", "= 0"},            // a has no value of its own
        {4, "0.1", "= 0.1"},        // single precision, 7 digits
        {23, "2.6", "= 3"},         // the pause is a whole number
        {0, "", "= 0"},
        // The whole value, in the fewest digits that read back the same.
        {0, "-9.3459450767771E-06", "= -9.3459450767771E-06"},
        {1, "1/3", "= 0.3333333333333333"},
        {3, "-2.2250738585072014E-308", "= -2.2250738585072014E-308"},
        {5, "1E20", "= 1E+20"},
        {4, "1/3", "= 0.33333334"},
        {17, "-1/3E30", "= -3.3333333E-31"},
    };
    for (const Case& c : testCase) {
        type(c.field, QString::fromUtf8(c.text));
        EXPECT_EQ(readout(c.field), QString::fromUtf8(c.readBack)) << c.field << " " << c.text;
        // Never cut: the readout is as wide as its text needs.
        QLabel* readBack = find<QLabel>(QStringLiteral("readout_%1").arg(c.field));
        // The label gets its new width when the layout runs, so pending events are processed
        // before it is measured.
        QApplication::processEvents();
        EXPECT_GE(readBack->width(), readBack->fontMetrics().horizontalAdvance(readBack->text())) << c.text;
    }
    // An empty field reads as 0: field 0 accepts that, while field 12 refuses it like a typed 0.
    // 40000 is beyond the 16-bit range of the pause, and 1E+39 is beyond single precision, whose
    // largest value is about 3.4E+38.
    const Case refusal[] = {
        {0, "1/0", "non définie"},
        {1, "abc", "illisible"},
        {10, "0", "0 refusé"},
        {12, "", "0 refusé"},
        {23, "40000", "hors -32768..32767"},
        {17, "1E+39", "trop grand"},
    };
    for (const Case& c : refusal) {
        type(c.field, QString::fromUtf8(c.text));
        EXPECT_TRUE(readout(c.field).startsWith(QStringLiteral("✗")))
            << c.field << " " << c.text << " " << readout(c.field).toStdString();
        EXPECT_TRUE(readout(c.field).contains(QString::fromUtf8(c.readBack)))
            << readout(c.field).toStdString();
        // A refused value also turns the field's background pale red, the colour compared here.
        EXPECT_EQ(text(c.field)->palette().color(QPalette::Base), QColor(255, 215, 215));
    }
    // Field 10 was refused with 0 above. A good value must take away both the mark in the readout
    // and the red background.
    type(10, QStringLiteral("0.1"));
    EXPECT_EQ(readout(10), QStringLiteral("= 0.1"));
    EXPECT_NE(text(10)->palette().color(QPalette::Base), QColor(255, 215, 215));
}

TEST_F(ParamTest, TheLastingButtonWritesMemLogAndLeavesTheProvisionalFileAlone)
{
    open();
    const QByteArray temporary = bytesOf(file("memprovi.log"));
    // The last point's x, which the "x" typed in field 1 must turn into Xmax = 4.
    st().PointX = 4;
    openDialog();
    type(0, QStringLiteral("-2P"));
    type(1, QStringLiteral("x"));          // the last point's x
    QTest::mouseDClick(text(2), Qt::LeftButton);
    EXPECT_TRUE(text(2)->text().isEmpty()); // emptied: stored as 0
    type(4, QStringLiteral("0.1"));
    type(5, QStringLiteral("3"));           // above Zmin, as typed
    type(11, QStringLiteral("-0,25"));      // negative step kept as typed
    type(17, QStringLiteral("7.3"));
    type(23, QStringLiteral("-1500"));
    // Both boxes start unticked, so one click on each gives SegmentTangent = 1 and Moirure = true
    // below.
    QTest::mouseClick(find<QCheckBox>("Check1_11"), Qt::LeftButton);
    QTest::mouseClick(find<QCheckBox>("Check2"), Qt::LeftButton);
    QTest::mouseClick(find<QRadioButton>("Option2_3"), Qt::LeftButton);
    click("Command2");
    ASSERT_TRUE(closes());

    EXPECT_EQ(st().Xmin, -6.283184);
    EXPECT_EQ(st().Xmax, 4);
    EXPECT_EQ(st().Ymin, 0);
    EXPECT_EQ(st().Zmin, 0.1f);
    EXPECT_EQ(st().Zmax, 3);
    EXPECT_EQ(st().PasA, -0.25);
    EXPECT_EQ(st().Zviseur, 7.3f);
    EXPECT_EQ(st().Pause, -1500);
    EXPECT_EQ(st().SegmentTangent, 1);
    EXPECT_TRUE(st().Moirure);
    EXPECT_EQ(st().OrdreBoucles, 3);
    const QByteArray mem = bytesOf(file("mem.log"));
    // This shows that the file and the state agree; the two checks after it pin the text itself.
    // The first line holds the six bounds in field order, with Zmin written as 0.1 in spite of
    // single precision. The last holds the pause, the loop order and #TRUE# for Moirure. Lines end
    // in CR LF.
    EXPECT_EQ(mem, parametersToText(st()));
    EXPECT_TRUE(mem.startsWith("-6.283184,4,0,10,0.1,3\r\n")) << mem.constData();
    EXPECT_TRUE(mem.endsWith("-1500,3,#TRUE#\r\n")) << mem.constData();
    EXPECT_EQ(bytesOf(file("memprovi.log")), temporary);
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join("\n").toStdString();
}

TEST_F(ParamTest, AWriteProtectedMemLogIsKeptAndTheValuesStayInMemory)
{
    // Root can write a file whatever its permission bits say, so the refusal can be seen only by
    // an ordinary user.
    KALTEST_AS_NORMAL_USER();
    open();
    const QString mem = file("mem.log");
    const QByteArray before = bytesOf(mem);
    // The file loses its write bits but the folder is left as it was. Replacing a file by renaming
    // another over it asks for rights on the folder alone, so the protection has to be looked at
    // on the file itself.
    ASSERT_TRUE(QFile::setPermissions(mem, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    openDialog();
    type(0, QStringLiteral("-7"));
    type(1, QStringLiteral("9"));
    click("Command2");
    // The dialog closes although nothing was written: a failed write, unlike a refused value, does
    // not hold it open.
    ASSERT_TRUE(closes());

    EXPECT_EQ(bytesOf(mem), before);
    EXPECT_FALSE(QFileInfo(mem).isWritable());
    ASSERT_EQ(prompts->messages.size(), 1) << prompts->messages.join("\n").toStdString();
    EXPECT_TRUE(prompts->messages[0].startsWith(
        QStringLiteral("Le fichier %1 est protégé en écriture : il n'a pas été remplacé.")
            .arg(QDir::toNativeSeparators(mem))))
        << prompts->messages[0].toStdString();
    EXPECT_EQ(st().Xmin, -7);
    EXPECT_EQ(st().Xmax, 9);
    // No temporary file may be left beside mem.log. Its name begins with a dot, so QDir::Hidden is
    // needed for the listing to show it.
    EXPECT_TRUE(QDir(w->DossierCourbes()).entryList(QDir::Files | QDir::Hidden)
                    .filter(QStringLiteral(".kalimbre-"))
                    .isEmpty());
}

TEST_F(ParamTest, TheProvisionalButtonWritesMemproviAndReloadsIt)
{
    open();
    const QByteArray mem = bytesOf(file("mem.log"));
    openDialog();
    type(0, QStringLiteral("-3"));
    type(7, QStringLiteral("P"));
    click("Command1");
    ASSERT_TRUE(closes());
    EXPECT_EQ(st().Xmin, -3);
    EXPECT_EQ(st().Tmax, 3.141592);
    EXPECT_EQ(bytesOf(file("memprovi.log")), parametersToText(st()));
    EXPECT_EQ(bytesOf(file("mem.log")), mem);
    // "Reset" reads the provisional file: the new frame holds.
    st().Xmin = 99;
    w->resetSpace();
    // 99 was put in memory alone, so getting -3 back proves that the value came from the file.
    EXPECT_EQ(st().Xmin, -3);
}

TEST_F(ParamTest, RetracingKeepsTheCurvesAndClearingEmptiesTheirList)
{
    open();
    // Counted before any curve is traced, because the frame already has red of its own. Later
    // counts are judged against this one.
    const int marks = reddish();
    trigger("mnufa_1");
    ASSERT_EQ(st().NbRangs, 1);
    ASSERT_EQ(w->tracedList().size(), 1);

    // "Retracer toutes les courbes en mémoire": the curve comes back in the new frame.
    openDialog();
    // Field 15 is Xviseur: moving the eye changes the picture, so the curve has to be drawn anew
    // and not just left on screen.
    type(15, QStringLiteral("14"));
    click("Option1_0");
    click("Command1");
    ASSERT_TRUE(closes());
    EXPECT_EQ(st().Xviseur, 14);
    EXPECT_EQ(st().NbRangs, 1);
    EXPECT_EQ(w->tracedList().size(), 1);
    EXPECT_GT(reddish(), marks + 50);

    // Next time the choice is back to "Effacer et tracer le repère choisi".
    openDialog();
    EXPECT_TRUE(find<QRadioButton>("Option1_1")->isChecked());
    click("Command1");
    ASSERT_TRUE(closes());
    EXPECT_EQ(st().NbRangs, 0);
    EXPECT_TRUE(w->tracedList().isEmpty());
    // Only the red rings at the axis ends are left; they moved with the eye,
    // so a smoothed pixel or two may differ.
    EXPECT_NEAR(reddish(), marks, 5);
    EXPECT_GT(whitish(), 200); // the axes
}

TEST_F(ParamTest, TheSidePanelsShowTheStoredViewpointAndStepsAfterEitherChoice)
{
    open();
    trigger("mnufa_1");
    ASSERT_EQ(st().NbRangs, 1);
    for (const char* option : {"Option1_0", "Option1_1"}) {
        openDialog();
        // Both values differ from those in force, 10 and 0.05, so panels that were not refreshed
        // would show the old ones and fail.
        type(15, QStringLiteral("14"));
        type(10, QStringLiteral("0.5"));
        click(option);
        click("Command1");
        ASSERT_TRUE(closes());
        // The curve was re-traced with its own step; the panels show the
        // settings now in force.
        EXPECT_EQ(label("Label3").split('\n').first(),
                  QStringLiteral("Xv=") + kal::formatNumber(14, QStringLiteral("0.00")))
            << option;
        EXPECT_TRUE(label("Label2").split('\n').contains(QStringLiteral("pat=") + formatgrad(0.5)))
            << option << " " << label("Label2").toStdString();
        // Back to the former values for the next round.
        openDialog();
        // Without this return, the second round would type values already in force and could pass
        // with stale panels. Option1_0 is used because it keeps the curve in memory, so that round
        // too starts with a curve.
        type(15, QStringLiteral("10"));
        type(10, QStringLiteral("0.05"));
        click("Option1_0");
        click("Command1");
        ASSERT_TRUE(closes());
        EXPECT_EQ(label("Label3").split('\n').first(),
                  QStringLiteral("Xv=") + kal::formatNumber(10, QStringLiteral("0.00")));
    }
}

TEST_F(ParamTest, AValueThatCannotBeStoredKeepsTheDialogOpenAndChangesNothing)
{
    open();
    const QByteArray mem = bytesOf(file("mem.log"));
    const QByteArray temporary = bytesOf(file("memprovi.log"));
    struct Case {
        int field;
        const char* text;
        const char* name;
        const char* reason;
    };
    // An empty field and 0/5 both come to 0, which these step and count fields refuse. 32768 is
    // one past the upper limit of the pause. 1E+300 fits a double but not the single precision of
    // field 18.
    const Case testCase[] = {
        {10, "0", "« pas de t »", "0 ne convient pas"},
        {11, "", "« pas de a »", "0 ne convient pas"},
        {14, "0/5", "« nbr cal z »", "0 ne convient pas"},
        {0, "1/0", "à gauche de « <x< »", "division par zéro"},
        {3, "X*", "à droite de « <y< »", "position"},
        {23, "32768", "« Pause en millisecondes »", "entre -32768 et 32767"},
        {18, "1E+300", "« Pas Rota »", "trop grande"},
    };
    for (const Case& c : testCase) {
        SCOPED_TRACE(c.text);
        // Cleared in each round, so that the count of exactly one message below belongs to this
        // case.
        prompts->messages.clear();
        openDialog();
        type(0, QStringLiteral("-4")); // a good changed, not stored either
        type(c.field, QString::fromUtf8(c.text));
        click("Command2");
        ASSERT_EQ(prompts->messages.size(), 1);
        EXPECT_TRUE(prompts->messages[0].contains(QString::fromUtf8(c.name)))
            << prompts->messages[0].toStdString();
        EXPECT_TRUE(prompts->messages[0].contains(QString::fromUtf8(c.reason)))
            << prompts->messages[0].toStdString();
        EXPECT_TRUE(d->isVisible());
        EXPECT_EQ(d->focusWidget(), text(c.field));
        // Xmin is still -10 although the -4 in field 0 was valid: one bad field anywhere stops the
        // others from being stored too.
        EXPECT_EQ(st().Xmin, -10);
        EXPECT_EQ(st().PasT, PlotState().PasT);
        EXPECT_EQ(st().Pause, 0);
        d->close();
        ASSERT_TRUE(closes());
    }
    EXPECT_EQ(bytesOf(file("mem.log")), mem);
    EXPECT_EQ(bytesOf(file("memprovi.log")), temporary);
}

TEST_F(ParamTest, TheButtonsWaitWhileATraceRuns)
{
    open();
    const QByteArray temporary = bytesOf(file("memprovi.log"));
    openDialog();
    type(0, QStringLiteral("-2"));
    // The flag is raised by hand to stand for a running trace. The click must then do nothing, and
    // the second click, with the flag down, must store the -2 typed before: the refused click
    // loses no input.
    st().traceRunning = true;
    click("Command1");
    st().traceRunning = false;
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(st().Xmin, -10);
    EXPECT_EQ(bytesOf(file("memprovi.log")), temporary);
    click("Command1");
    ASSERT_TRUE(closes());
    EXPECT_EQ(st().Xmin, -2);
}

TEST_F(ParamTest, ClosingByTheFrameStoresNothing)
{
    open();
    const QByteArray mem = bytesOf(file("mem.log"));
    openDialog();
    type(0, QStringLiteral("-1"));
    QTest::mouseClick(find<QCheckBox>("Check1_8"), Qt::LeftButton);
    d->close();
    ASSERT_TRUE(closes());
    // Typed text and ticks live in the dialog until one of its two buttons is pressed, so closing
    // by the frame leaves Xmin and AxesVisibles as they were.
    EXPECT_EQ(st().Xmin, -10);
    EXPECT_EQ(st().AxesVisibles, 1);
    EXPECT_EQ(bytesOf(file("mem.log")), mem);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ParamTest, AFileThatCannotBeWrittenIsToldAndTheValuesStayInMemory)
{
    open();
    // A directory in the file's place: it cannot be replaced, even by root.
    ASSERT_TRUE(QFile::remove(file("memprovi.log")));
    // Command1 writes this file and would normally reload it. With a directory there neither can
    // work, so Xmax = 5 has to reach the state without passing through the file.
    ASSERT_TRUE(QDir().mkdir(file("memprovi.log")));
    const QByteArray mem = bytesOf(file("mem.log"));
    openDialog();
    type(1, QStringLiteral("5"));
    click("Command1");
    ASSERT_TRUE(closes());
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("memprovi.log")))
        << prompts->messages[0].toStdString();
    EXPECT_EQ(st().Xmax, 5);
    EXPECT_EQ(bytesOf(file("mem.log")), mem);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(w->isEnabled());
    EXPECT_GT(whitish(), 200); // redrawn from the values in memory
}
