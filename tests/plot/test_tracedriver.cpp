/*
 * Checks the way from a definition's text to a drawn curve: first the cutting of the text into
 * formulas, then the tracing of records from a list. The Driver fixture writes seven records, good
 * and bad, to a list in a temporary directory, and its tests refer to them by number. Each trace
 * works on one shared PlotState, whose rows keep the settings of earlier traces. Results are read
 * from that state, from the messages, menu and captions the host collected, and from the
 * operations the surface recorded.
 */
#include "definitions/definitionlist.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/openlist.h"
#include "plot/recordingsurface.h"
#include "plot/render.h"
#include "plot/tracedriver.h"
#include "testhost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace kal;

namespace {

TEST(SplitFields, SplitsEveryKind)
{
    struct Case {
        std::int16_t code;
        bool space;
        const char* text;
        const char *f1, *f2, *f3;
    };
    // Expected formulas come out in capitals, without their heads: "R=f1(t)=1" gives "1". A plane
    // equation (code 7) keeps its "=", since that belongs to the equation.
    const Case cases[] = {
        {0, false, "y = f(x)=sin(x)", "SIN(X)", "", ""},
        {0, false, "SIN(X)", "SIN(X)", "", ""},
        {7, true, "Plan:[2X+Y-Z+1=0]", "2X+Y-Z+1=0", "", ""},
        {1, true, "x=cos(t)][y=sin(t)][z=t/5", "COS(T)", "SIN(T)", "T/5"},
        {1, false, "x=cos(t)][y=sin(t)", "COS(T)", "SIN(T)", ""},
        // In the plane a third formula is left out, never read as y.
        {3, false, "R=f1(t)=1][Agh=f2(t)=T][Agv=f3(t)=0", "1", "T", ""},
        {5, true, "D(M,u):[A(0,0,0)][(1,1,1)]", "A(0,0,0)", "(1,1,1)", ""},
        {6, true, "P(M,u,v):[M(0,0,5)][(1,0,0)][(0,1,0)]", "M(0,0,5)", "(1,0,0)", "(0,1,0)"},
        {8, true, "Segment:[A(1,2,3)][B(4,5,6)]", "A(1,2,3)", "B(4,5,6)", ""},
        {9, true, "Point:[A(1,2,3)]", "A(1,2,3)", "", ""},
        {14, true, "X^2<Y<X+1", "X^2", "Y", "X+1"},
        {12, true, "Truc:[X]", "X", "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        QString f1, f2, f3;
        // The text is padded with blanks to 300 characters, so the split must also drop the blanks
        // after the last formula.
        ASSERT_TRUE(splitFields(k.code, QString::fromLatin1(k.text).leftJustified(300), k.space, f1,
                            f2, f3));
        EXPECT_EQ(f1, QString::fromLatin1(k.f1));
        EXPECT_EQ(f2, QString::fromLatin1(k.f2));
        EXPECT_EQ(f3, QString::fromLatin1(k.f3));
    }
}

TEST(SplitFields, RefusesTextsLackingTheirSeparators)
{
    struct Case {
        std::int16_t code;
        bool space;
        const char* text;
    };
    // The first text has a single "][", enough for code 1 in the plane but not in space, where
    // three formulas are needed. Code -3 is refused though its text is harmless.
    const Case cases[] = {
        {1, true, "x=cos(t)][y=sin(t)"}, {2, false, "x=A"},
        {15, true, "X<Y"},                {5, true, "D(M,u):[A(0,0,0)]"},
        {6, true, "P(M,u,v):[M(0,0,5)][(1,0,0)]"}, {9, true, "Point A(1,2,3)"},
        {9, true, "Point:[A(1,2,3"},      {-3, true, "X"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        QString f1, f2, f3;
        EXPECT_FALSE(splitFields(k.code, QString::fromLatin1(k.text), k.space, f1, f2, f3));
    }
}

struct Driver : ::testing::Test {
    QTemporaryDir dir;
    PlotState st;
    TestHost host;
    DefinitionList list;
    RecordingSurface surface{{10000, 8000}};

    // The list must be open before add can write to it. The second open runs ouvreliste again, now
    // on a list that holds the seven records. The view and the window are set up last, as a trace
    // needs both.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        open();
        add(1, "x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5");   // 1
        add(0, "y = f(x)=sin(x)");                              // 2
        add(1, "x=f1(t)=SIN(T][y=f2(t)=T][z=f3(t)=T");          // 3 unbalanced
        add(1, "x=f1(t)=2+][y=f2(t)=T][z=f3(t)=T");             // 4 does not compile
        add(1, "x=f1(t)=T");                                    // 5 no separators
        add(9, "Point:[A(1,2,3)]");                             // 6
        add(14, "0<X<1");                                       // 7
        open();
        st.Support = &surface;
        reperevue(st);
        controlfenetre(st, host, surface.windowSize());
    }
    void open() { ASSERT_TRUE(ouvreliste(st, list, dir.filePath(QStringLiteral("Lisurf.lsu")))); }
    // Appends at NbFiches() + 1, so a record's number is its place among the calls in SetUp;
    // inserting a call there would shift the numbers the tests use. A failed ASSERT leaves only
    // this helper, not SetUp.
    void add(std::int16_t code, const char* text)
    {
        list.videfiche();
        list.record.code = code;
        ASSERT_TRUE(list.record.setText(QString::fromLatin1(text)));
        ASSERT_TRUE(list.ecritfiche(list.NbFiches() + 1));
    }
    // A negative rang asks for a new row, one past NbRangs; a retrace passes the number of an
    // existing row, with mode 1.
    IssueTrace trace(double number, int mode = 0, int refresh = 0, int rang = -1)
    {
        return tracecourbe(st, host, list, number, mode, refresh,
                           rang < 0 ? st.NbRangs + 1 : rang, surface);
    }
};

TEST_F(Driver, NewTraceStoresItsSettingsInANewRow)
{
    st.CouleurTrace = colours::Red;
    ASSERT_EQ(trace(1), IssueTrace::Trace);
    EXPECT_EQ(st.NbRangs, 1);
    // Rows are counted from 1, so the first trace needs a vector of at least two elements.
    ASSERT_GE(st.MemCourbes.size(), 2u);
    const MemRow& r = st.MemCourbes[1];
    EXPECT_EQ(r[1], 1);
    EXPECT_EQ(r[2], colours::Red);
    EXPECT_EQ(r[11], st.PasT);
    EXPECT_EQ(r[24], st.NbrCalX);
    EXPECT_EQ(st.DejaTrace[1], 1);
    // The menu text starts with the row, then the record: "01/001" here, and "02/006" below for
    // record 6 traced on row 2.
    EXPECT_EQ(host.menu[1], QStringLiteral("01/001 En rouge:x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5"));
    EXPECT_TRUE(host.caption().startsWith(
        QStringLiteral(" TRACE DE COURBES...x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5[1]__")));
    EXPECT_GT(surface.segmentsOfColour(colours::Red).size(), 50u);
    EXPECT_EQ(host.busyOn, 1);
    EXPECT_EQ(host.busyOff, 1);
    EXPECT_FALSE(st.traceRunning);

    ASSERT_EQ(trace(6), IssueTrace::Trace);
    EXPECT_EQ(st.NbRangs, 2);
    EXPECT_EQ(host.menu[2].left(7), QStringLiteral("02/006 "));
}

TEST_F(Driver, RetraceUsesTheRowSettingsOnlyForThatTrace)
{
    st.CouleurTrace = colours::Red;
    st.PasT = 0.1;
    ASSERT_EQ(trace(1), IssueTrace::Trace);
    surface.reset();
    // The settings now differ from those row 1 stored (red, 0.1), so the colour drawn tells which
    // set the retrace used.
    st.CouleurTrace = colours::Green;
    st.PasT = 0.05;
    ASSERT_EQ(trace(1, 1, 0, 1), IssueTrace::Trace);
    EXPECT_GT(surface.segmentsOfColour(colours::Red).size(), 50u);
    EXPECT_TRUE(surface.segmentsOfColour(colours::Green).empty());
    EXPECT_EQ(host.menu[1].left(16), QStringLiteral("01/001 En rouge:"));
    // The user's settings are back.
    EXPECT_EQ(st.CouleurTrace, colours::Green);
    EXPECT_EQ(st.PasT, 0.05);
    EXPECT_EQ(st.MemCourbes[1][2], colours::Red);
}

TEST_F(Driver, TracedListHoldsTracedRecordsInRecordOrder)
{
    // Record 6 is traced before record 1, so an order by row would put it first; the list must
    // follow the record numbers instead.
    ASSERT_EQ(trace(6), IssueTrace::Trace);
    ASSERT_EQ(trace(1, 0, 1), IssueTrace::Trace);
    ASSERT_EQ(host.list.size(), 2);
    EXPECT_TRUE(host.list[0].startsWith(QStringLiteral("001]0001>x=f1(t)=COS(T)")));
    EXPECT_TRUE(host.list[1].startsWith(QStringLiteral("002]0006>Point:[A(1,2,3)]")));
    EXPECT_EQ(host.list[1].mid(4).toInt(), 0); // "0006>..." is not a number as a whole
    EXPECT_EQ(host.list[1].mid(4, 4).toInt(), 6);
}

TEST_F(Driver, BadDefinitionsAreRefusedWithTheirMessage)
{
    struct Case {
        double number;
        const char* starts;
        const char* contains;
    };
    // The text "x=f1(t)=2+" is 10 characters long, so the position counts within the text as
    // typed, not within the bare formula "2+". Record 2 is sound, but the fixture's state is in
    // space, where a curve y = f(x) is refused.
    const Case cases[] = {
        {3, "La formule x=f1(t)=SIN(T][y=f2(t)=T][z=f3(t)=T\n est incorrecte, corrigez-la , svp", "("},
        // The formula as typed, and the position in it.
        {4, "La formule x=f1(t)=2+][y=f2(t)=T][z=f3(t)=T\n est incorrecte, corrigez-la , svp\n"
            "x=f1(t)=2+ : opérande manquant après « + »",
         "(position 10)"},
        {5, "La formule x=f1(t)=T\n est incorrecte, corrigez-la , svp", "séparateur"},
        {2, "La courbe y = f(x) se trace dans le plan seulement", "plan"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.number);
        host.messages.clear();
        surface.reset();
        // Read before the call, which may change NbRangs; it is the same row that trace picks by
        // default.
        const int rang = st.NbRangs + 1;
        EXPECT_EQ(trace(k.number), IssueTrace::Refused);
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_TRUE(host.messages[0].startsWith(QString::fromUtf8(k.starts)))
            << host.messages[0].toStdString();
        EXPECT_TRUE(host.messages[0].contains(QString::fromUtf8(k.contains)));
        EXPECT_TRUE(surface.ops().empty());
        EXPECT_EQ(st.MemCourbes[std::size_t(rang)][1], k.number); // the row is kept
        EXPECT_FALSE(st.traceRunning);
    }
}

TEST_F(Driver, OutOfRangeRecordDoesNothing)
{
    // With seven records, 8 is the first number past the end. 1e300 fits no integer type, so the
    // range has to be checked on the double, before any conversion.
    for (double n : {0.0, -1.0, 8.0, 1e300}) {
        EXPECT_EQ(trace(n), IssueTrace::Ignore);
    }
    EXPECT_EQ(st.NbRangs, 0);
    EXPECT_TRUE(host.messages.isEmpty());
    // The counts must match whether or not the busy state was ever entered, so an ignored trace
    // cannot leave the host busy.
    EXPECT_EQ(host.busyOn, host.busyOff);
}

TEST_F(Driver, CloudIsFollowedByABeep)
{
    st.NbrCalX = st.NbrCalY = st.NbrCalZ = 10;
    ASSERT_EQ(trace(7), IssueTrace::Trace);
    EXPECT_EQ(host.beeps, 1);
}

TEST_F(Driver, NoTraceStartsInsideATrace)
{
    // The active pause makes the trace call the host's wait, and onWait then tries to start a
    // second trace while the first is still running.
    st.Pause = 1;
    st.PauseActive = true;
    std::vector<IssueTrace> inner;
    host.onWait = [&] {
        double n = 6;
        inner.push_back(tracecourbe(st, host, list, n, 0, 0, st.NbRangs + 1, surface));
    };
    ASSERT_EQ(trace(1), IssueTrace::Trace);
    // Without this check the loop below would pass even if the trace had never waited.
    ASSERT_FALSE(inner.empty());
    for (IssueTrace r : inner)
        EXPECT_EQ(r, IssueTrace::Ignore);
    // The ignored calls asked for a row of their own but took none.
    EXPECT_EQ(st.NbRangs, 1);
}

TEST_F(Driver, RetraceOfSelectedCurvesUsesTheirOwnRows)
{
    st.CouleurTrace = colours::Red;
    ASSERT_EQ(trace(6), IssueTrace::Trace); // row 1
    st.CouleurTrace = colours::Green;
    ASSERT_EQ(trace(1), IssueTrace::Trace); // row 2
    st.CouleurTrace = colours::Blue;
    surface.reset();
    // The selection {1} leads to record 1, which sits on row 2; taken as a row number it would
    // redraw record 6 in red.
    retracer(st, host, list, 1, {1});
    EXPECT_GT(surface.segmentsOfColour(colours::Green).size(), 50u);
    EXPECT_TRUE(surface.segmentsOfColour(colours::Red).empty());
    EXPECT_EQ(host.menu[2].left(15), QStringLiteral("02/001 En vert:"));
    EXPECT_EQ(st.CouleurTrace, colours::Blue);
    EXPECT_EQ(st.NbRangs, 2);
}

// Record 1 is traced twice and so owns rows 1 and 3. With the menu emptied first, three entries
// show that each row was gone through again, and over 100 red segments fit two curves of more than
// 50 each.
TEST_F(Driver, RetraceAllKeepsRowsAcrossReopeningTheList)
{
    st.CouleurTrace = colours::Red;
    ASSERT_EQ(trace(1), IssueTrace::Trace);
    ASSERT_EQ(trace(6), IssueTrace::Trace);
    ASSERT_EQ(trace(1), IssueTrace::Trace);
    open(); // a dialog re-opens the list
    st.CouleurTrace = colours::Yellow;
    surface.reset();
    host.menu.clear();
    retracer(st, host, list, 0);
    EXPECT_EQ(host.menu.size(), 3u);
    EXPECT_GT(surface.segmentsOfColour(colours::Red).size(), 100u);
    EXPECT_TRUE(surface.segmentsOfColour(colours::Yellow).empty());
    EXPECT_EQ(st.CouleurTrace, colours::Yellow);
}

TEST_F(Driver, DrawAllClearsDrawsAxesAndCurves)
{
    QString err;
    ASSERT_TRUE(drawAll(st, host, list, surface, {1, 6}, &err)) << err.toStdString();
    ASSERT_FALSE(surface.ops().empty());
    EXPECT_EQ(surface.ops().front().kind, RecordedOp::BackgroundSet);
    EXPECT_EQ(surface.count(RecordedOp::Clear), 1);
    EXPECT_GT(surface.segmentsOfColour(st.CouleurTrace).size(), 50u);
    EXPECT_EQ(st.NbRangs, 2);
    EXPECT_EQ(st.Support, &surface);
    // The axes come last, over the curves.
    const auto& ops = surface.ops();
    // firstAxes starts past the end, so the last check below fails if no axes were drawn at all.
    std::size_t lastCurve = 0, firstAxes = ops.size();
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (ops[i].layer == Layer::Axes)
            firstAxes = std::min(firstAxes, i);
        else if (ops[i].kind == RecordedOp::Segment)
            lastCurve = i;
    }
    EXPECT_LT(lastCurve, firstAxes);
    EXPECT_LT(firstAxes, ops.size());

    // Hidden axes are not drawn; a curve in the background colour is drawn
    // in its complement.
    st.AxesVisibles = 0;
    st.CouleurTrace = st.CouleurFond;
    surface.reset();
    ASSERT_TRUE(drawAll(st, host, list, surface, {1}, &err)) << err.toStdString();
    // This covers the background and clear operations too: with the axes hidden, nothing may be
    // recorded on their layer.
    for (const RecordedOp& op : surface.ops())
        EXPECT_EQ(op.layer, Layer::Curves);
    EXPECT_TRUE(surface.segmentsOfColour(st.CouleurFond).empty());
    EXPECT_GT(surface.segmentsOfColour(complement(st.CouleurFond)).size(), 50u);

    // Record 4 does not compile and 42 is past the end of the list. Both make drawAll fail with a
    // text in err, whereas tracecourbe ignores a number out of range without a message.
    EXPECT_FALSE(drawAll(st, host, list, surface, {4}, &err));
    EXPECT_TRUE(err.startsWith(QStringLiteral("La formule ")));
    EXPECT_FALSE(drawAll(st, host, list, surface, {42}, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("42")));
}

} // namespace
