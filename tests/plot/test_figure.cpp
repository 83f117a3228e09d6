/*
 * Checks the text form of a figure in both directions: figureOf gathers a state, a list file name,
 * a window and labels into a Figure, figureToText writes it, figureFromText reads it back and
 * applyFigure puts it into a PlotState. The text is addressed by line: the mode, the list file,
 * the frame, the view, the counts with two flags, and the window, then 32 lines per curve row, 9
 * per label and sometimes a last line for the surface rendering. Several tests take the figure of
 * twoCurvesOneLabel as a good text and replace one line of it by index, so its shape of two rows
 * and one label is built into their numbers.
 */
#include "plot/figure.h"
#include "plot/plotfields.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QFile>

using namespace kal;

namespace {

// Counts CRLF pairs, not bare line feeds, so a line ended by "\n" alone is missing from the total.
int lineCount(const QByteArray& text) { return int(text.count("\r\n")); }

// Values are chosen to strain the round trip: floats and doubles with no exact decimal form, and a
// label text with leading blanks, a comma, quotes and an accent. The tests below rely on two rows
// numbered 4 and 7 and on exactly one label.
Figure twoCurvesOneLabel()
{
    PlotState s;
    s.Zmin = -2.7f;
    s.PasRota = 0.3f;
    s.Xviseur = 12.125;
    s.Rotadir = 0.1;
    s.FondBlanc = 1;
    s.AxesVisibles = 0;
    // Rows count from 1: slot 0 stays empty and is not written, so two curves need three slots and
    // the first row in the text is the one numbered 4.
    s.MemCourbes.assign(3, MemRow{});
    // A row takes the settings as they are at this call. Tmax and Moirure change only afterwards,
    // so the two rows differ and a mix-up between them would show.
    s.MemCourbes[1] = rowOfSettings(s, 4);
    s.Tmax = 1.0 / 3.0;
    s.Moirure = true;
    s.MemCourbes[2] = rowOfSettings(s, 7);
    s.NbRangs = 2;
    FigureLabel l;
    l.font = QStringLiteral("Courier New");
    l.size = 10.5;
    l.bold = true;
    l.underline = true;
    l.colour = 65280;
    l.text = QStringLiteral("  a, \"b\" é");
    l.left = 1234.5;
    l.top = 678;
    return figureOf(s, QStringLiteral("Lisurf.lsu"), {100, 200, 15000, 11000}, {l});
}

} // namespace

TEST(Figure, NothingTracedIsSixLines)
{
    PlotState s;
    const QByteArray text = figureToText(figureOf(s, QStringLiteral("Lico.lsu"), {0, 0, 9000, 7000}, {}));
    EXPECT_EQ(lineCount(text), 6);
    EXPECT_TRUE(text.startsWith("False\r\nLico.lsu\r\n-10 10 -10 10 -10 10\r\n10 10 5 0.1 -10 -10 -5 0\r\n0 0 0 1\r\n0 0 9000 7000\r\n"))
        << text.constData();
    const auto back = figureFromText(text);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->rows.empty());
    EXPECT_TRUE(back->labels.empty());
}

TEST(Figure, TwoCurvesAndOneLabelRoundTrip)
{
    const Figure f = twoCurvesOneLabel();
    const QByteArray text = figureToText(f);
    // 6 heading lines + 2 rows x 32 + 1 label x 9 = 79.
    EXPECT_EQ(lineCount(text), 79);
    // Splitting on "\n" leaves the "\r" at the end of each piece, hence the "\r" in the expected
    // values. Index i here is line i + 1 of the text; the second row starts at index 6 + 32 = 38.
    const QList<QByteArray> lines = text.split('\n');
    // Column 32 of each row is never filled: an empty line.
    EXPECT_EQ(lines[6 + 31], "\r");
    EXPECT_EQ(lines[6 + 63], "\r");
    EXPECT_EQ(lines[6], "4\r");
    EXPECT_EQ(lines[6 + 32], "7\r");
    QString err;
    const auto back = figureFromText(text, &err);
    ASSERT_TRUE(back) << err.toStdString();
    // Exact equality, with no tolerance: a value such as Tmax = 1/3 must be written with enough
    // digits to give back the same double.
    EXPECT_EQ(*back, f);
    EXPECT_EQ(back->labels[0].text, QStringLiteral("  a, \"b\" é"));
    EXPECT_EQ(back->settings.Zmin, -2.7f);
}

TEST(Figure, ApplySetsModeFrameViewAndRows)
{
    Figure f = twoCurvesOneLabel();
    // The mode is set on the figure after it was built, so the check below shows that applyFigure
    // sets ModePlan and also turns ModeEspace off.
    f.settings.ModePlan = true;
    PlotState s;
    applyFigure(s, f);
    EXPECT_TRUE(s.ModePlan);
    EXPECT_FALSE(s.ModeEspace);
    EXPECT_EQ(s.NbRangs, 2);
    // Two rows come back as three slots, with slot 0 again left over.
    ASSERT_EQ(s.MemCourbes.size(), 3u);
    EXPECT_EQ(s.MemCourbes[2][MemCol::Number], 7);
    EXPECT_EQ(s.Zmin, -2.7f);
    EXPECT_EQ(s.FondBlanc, 1);
    EXPECT_EQ(s.AxesVisibles, 0);
}

TEST(Figure, EarlierVersionsReadInEitherLocale)
{
    // Decimal commas, Vrai/Faux and #TRUE#, LF-only lines, a Windows-1252 text.
    QByteArray text = "Vrai\nLico.lsu\n-1,5 2,25 -3 3 -1 1\n10 10 5 0,1 -10 -10 -5 0\n0 1 1 0\n"
                      "0 0 9000 7000\nArial\n8,25\n#TRUE#\nFaux\nFalse\n255\ncaf\xe9\n100,5\n200\n";
    QString err;
    // The fifth line, "0 1 1 0", announces no rows and one label, so the label's nine lines start
    // right after the window: font, size, bold, italic, underline, colour, text, left, top.
    const auto f = figureFromText(text, &err);
    ASSERT_TRUE(f) << err.toStdString();
    EXPECT_TRUE(f->settings.ModePlan);
    EXPECT_EQ(f->settings.Xmin, -1.5);
    EXPECT_EQ(f->settings.Xmax, 2.25);
    EXPECT_EQ(f->settings.PasRota, 0.1f);
    EXPECT_EQ(f->settings.FondBlanc, 1);
    EXPECT_EQ(f->settings.AxesVisibles, 0);
    ASSERT_EQ(f->labels.size(), 1u);
    EXPECT_EQ(f->labels[0].size, 8.25);
    EXPECT_TRUE(f->labels[0].bold);
    EXPECT_EQ(f->labels[0].text, QStringLiteral("café"));
    EXPECT_EQ(f->labels[0].left, 100.5);
}

TEST(Figure, DamagedFiguresAreRefusedNamingTheLine)
{
    const QByteArray good = figureToText(twoCurvesOneLabel());
    QList<QByteArray> lines = good.split('\n');
    // Each call changes a fresh copy, so a case carries one damaged line only. The "\r" is put
    // back because the split left it on the other lines. The index counts from 0 and the message
    // from 1: index 6 + 3 is "ligne 10", and the label's bold at 6 + 64 + 2 = 72 is "ligne 73".
    auto with = [&](int index, const QByteArray& value) {
        QList<QByteArray> l = lines;
        l[index] = value + "\r";
        return l.join('\n');
    };
    struct Case {
        const char* name;
        QByteArray text;
        const char* line;
    } cases[] = {
        {"empty", QByteArray(), "ligne 1"},
        {"mode", with(0, "peut-être"), "ligne 1"},
        {"frame", with(2, "-10 10 -10 x -10 10"), "ligne 3"},
        {"frame count", with(2, "-10 10"), "ligne 3"},
        {"single range", with(2, "-10 10 -10 10 -1E300 10"), "ligne 3"},
        {"view", with(3, "1 2 3"), "ligne 4"},
        {"counts beyond the file", with(4, "30000 0 1 0"), "ligne 5"},
        {"negative count", with(4, "-1 0 1 0"), "ligne 5"},
        {"geometry", with(5, "0 0 100 99999"), "ligne 6"},
        {"row value", with(6 + 3, "rouge"), "ligne 10"},
        {"record number", with(6, "0"), "ligne 7"},
        {"label bold", with(6 + 64 + 2, "oui"), "ligne 73"},
        {"label colour", with(6 + 64 + 5, "-5"), "ligne 76"},
        {"cut in a row", lines.mid(0, 20).join('\n'), "ligne 21"},
    };
    for (const Case& c : cases) {
        QString err;
        EXPECT_FALSE(figureFromText(c.text, &err)) << c.name;
        EXPECT_TRUE(err.contains(QLatin1String(c.line))) << c.name << ": " << err.toStdString();
    }
}

TEST(Figure, ALabelTextWithLineBreaksIsWrittenOnOneLine)
{
    Figure f = twoCurvesOneLabel();
    // Both kinds of break turn into one blank, "\r\n" included. Written as it is, a break would
    // push the label's left and top down a line.
    f.labels[0].text = QStringLiteral("deux\nlignes\r\nici");
    const QByteArray text = figureToText(f);
    EXPECT_EQ(lineCount(text), 79);
    const auto back = figureFromText(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->labels[0].text, QStringLiteral("deux lignes ici"));
}

TEST(Figure, SimpleNamesOnly)
{
    for (const char* ok : {"tore", "ma figure 2", "été"})
        EXPECT_TRUE(validFigureName(QString::fromUtf8(ok))) << ok;
    // Refused are empty or blank names, separators of either kind, a leading dot, two dots in a
    // row and control characters such as a tab; inner spaces and accents are accepted above.
    for (const char* bad : {"", "  ", "../x", "a/b", "a\\b", ".cache", "a..b", "a\tb"})
        EXPECT_FALSE(validFigureName(QString::fromUtf8(bad))) << bad;
}

TEST(Figure, TheSurfaceRenderingHasALineOfItsOwnAfterTheLabels)
{
    // Wire frame writes no line: figures stay as they were.
    const QByteArray wire = figureToText(twoCurvesOneLabel());
    struct Case {
        SurfaceRendering rendering;
        const char* line;
    };
    for (const Case& c : {Case{SurfaceRendering::HiddenLines, "1\r\n"},
                          Case{SurfaceRendering::Shaded, "2\r\n"}}) {
        Figure f = twoCurvesOneLabel();
        f.settings.Rendering = c.rendering;
        const QByteArray text = figureToText(f);
        EXPECT_EQ(text, wire + c.line);
        const auto back = figureFromText(text);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->settings.Rendering, c.rendering);
        PlotState s;
        applyFigure(s, *back);
        EXPECT_EQ(s.Rendering, c.rendering);
    }
    // Old figures, and a line this version cannot read, are in wire frame.
    for (const QByteArray& end : {QByteArray(), QByteArray("7\r\n"), QByteArray("éclairée\r\n"),
                                  QByteArray("1.5\r\n")}) {
        // The wire text already ends with a line break, so each ending is a line of its own. An
        // unreadable one falls back to the wire frame instead of refusing the figure, unlike the
        // damaged lines tested above.
        const auto back = figureFromText(wire + end);
        ASSERT_TRUE(back) << end.constData();
        EXPECT_EQ(back->settings.Rendering, SurfaceRendering::WireFrame) << end.constData();
    }
}

namespace {

QByteArray fixture(const char* name)
{
    QFile f(QStringLiteral(KAL_TEST_DATA "/figures/") + QLatin1String(name));
    // A file that cannot be opened gives an empty text, which figureFromText refuses, so the test
    // stops at its ASSERT_TRUE.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Figures as the earlier program wrote them: blanks around the values of
// lines 3 to 6, decimal commas (",1" and "-,5" too), exponents, booleans as
// True/False (the moiré's column 31, a flag column), #TRUE#/Vrai/Faux in the
// labels, counts, flags, pauses and colours as integers, Windows-1252 texts.
TEST(Figure, FiguresOfTheEarlierProgramRead)
{
    QString err;
    const auto plan = figureFromText(fixture("ancienne_plan.fig"), &err);
    ASSERT_TRUE(plan) << err.toStdString();
    EXPECT_TRUE(plan->settings.ModePlan);
    EXPECT_EQ(plan->FichierListe, QStringLiteral("trois_fiches.lsu"));
    EXPECT_EQ(plan->settings.Ymin, -1.5);
    EXPECT_EQ(plan->settings.PasRota, 0.1f);
    EXPECT_EQ(plan->settings.FondBlanc, 1);
    EXPECT_EQ(plan->settings.AxesVisibles, 1);
    EXPECT_EQ(plan->window, (FigureGeometry{1200, 900, 15000, 11000}));
    ASSERT_EQ(plan->rows.size(), 1u);
    const MemRow& p = plan->rows[0];
    EXPECT_EQ(p[MemCol::Number], 1);
    EXPECT_EQ(p[MemCol::CouleurTrace], 255);
    EXPECT_EQ(p[MemCol::CouleurProjOx], 16711680);
    EXPECT_EQ(p[MemCol::Tmax], 6.283185);
    EXPECT_EQ(p[MemCol::PasT], 6.28318E-02);
    EXPECT_EQ(p[MemCol::TraceContinu], 1);
    EXPECT_EQ(p[MemCol::Moirure], 0);
    ASSERT_EQ(plan->labels.size(), 1u);
    EXPECT_EQ(plan->labels[0], (FigureLabel{QStringLiteral("Arial"), 14, true, false, true,
                                            16711680, QStringLiteral("Fonction sinus"), 600, 450}));

    const auto space = figureFromText(fixture("ancienne_espace.fig"), &err);
    ASSERT_TRUE(space) << err.toStdString();
    EXPECT_FALSE(space->settings.ModePlan);
    ASSERT_EQ(space->rows.size(), 1u);
    const MemRow& e = space->rows[0];
    EXPECT_EQ(e[MemCol::Amin], -0.5);
    EXPECT_EQ(e[MemCol::Amax], 1.5);
    EXPECT_EQ(e[MemCol::OrdreBoucles], 3);
    EXPECT_EQ(e[MemCol::ProjXOy], 0); // False in a flag column
    EXPECT_EQ(e[MemCol::ProjOx], 1);  // True in a flag column: on
    EXPECT_EQ(e[MemCol::Pause], 250);
    EXPECT_EQ(e[MemCol::Moirure], -1); // True, as the curve memory keeps a true boolean
    ASSERT_EQ(space->labels.size(), 2u);
    EXPECT_EQ(space->labels[0].font, QStringLiteral("Symbol"));
    EXPECT_EQ(space->labels[0].text, QStringLiteral("abgdp = 2pr"));
    EXPECT_TRUE(space->labels[0].italic);
    EXPECT_EQ(space->labels[1], (FigureLabel{QStringLiteral("Courier New"), 10.5, true, false,
                                              true, 65535, QStringLiteral("Vérité à Noël"),
                                              1000.5, 3000}));

    // The row's settings reach the state as each column's field keeps them.
    PlotState s;
    // The row holds numbers only: the -1 of Moirure becomes a true boolean here, while the flags
    // stay 0 or 1.
    applyRow(s, e);
    EXPECT_TRUE(s.Moirure);
    EXPECT_EQ(s.ProjOx, 1);
    EXPECT_EQ(s.ProjXOy, 0);
    EXPECT_EQ(s.Pause, 250);
    EXPECT_EQ(s.OrdreBoucles, 3);
}

// Every column of a row, and every field of lines 3 to 5, reads each form of
// a boolean; the record number stays a number.
TEST(Figure, EveryColumnReadsTheBooleanForms)
{
    const QByteArray good = figureToText(twoCurvesOneLabel());
    const QList<QByteArray> lines = good.split('\n');
    struct Form {
        const char* text;
        bool value;
    } forms[] = {{"True", true}, {"False", false}, {" #TRUE# ", true}, {"#FALSE#", false},
                 {"Vrai", true}, {"faux", false}};
    for (const Form& form : forms) {
        // Starts after the record number, which refuses booleans (checked at the end), and stops
        // before the column that is never filled.
        for (std::size_t k = MemCol::Number + 1; k < MemCol::Unused; ++k) {
            QList<QByteArray> l = lines;
            // Columns count from 1 and the first row starts at index 6, so column k is at 6 + k -
            // 1: column 2 is index 7.
            l[qsizetype(6 + k - 1)] = QByteArray(form.text) + "\r";
            QString err;
            const auto f = figureFromText(l.join('\n'), &err);
            ASSERT_TRUE(f) << form.text << " in column " << k << ": " << err.toStdString();
            const PlotField* field = nullptr;
            for (const PlotField& c : plotFields())
                if (c.memColumn == k)
                    field = &c;
            ASSERT_TRUE(field) << k;
            // What a true value becomes depends on the column's field: 1 for a flag, -1 for other
            // types, numeric ones included. False is 0 in both.
            const double on = field->type == FieldType::Flag ? 1 : -1;
            EXPECT_EQ(f->rows[0][k], form.value ? on : 0) << form.text << " in column " << k;
        }
        QList<QByteArray> l = lines;
        // The counts must stay 2 and 1 to match the rows and the label that follow; only the two
        // flags vary.
        l[4] = QByteArray("2 1 ") + form.text + " " + form.text + "\r"; // FondBlanc, AxesVisibles
        const auto f = figureFromText(l.join('\n'));
        ASSERT_TRUE(f) << form.text;
        EXPECT_EQ(f->settings.FondBlanc, form.value ? 1 : 0) << form.text;
        EXPECT_EQ(f->settings.AxesVisibles, form.value ? 1 : 0) << form.text;
    }
    QList<QByteArray> l = lines;
    l[6] = "True\r";
    QString err;
    EXPECT_FALSE(figureFromText(l.join('\n'), &err));
    EXPECT_TRUE(err.contains(QLatin1String("ligne 7"))) << err.toStdString();
}
