// kalimbre-cli add, render --def and the frame and view options, driven as
// a script would; the manual pages and the completion against the tool.

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

namespace {

// What one run of an outside program left behind, and the only view the tests have of the tool:
// they pass arguments in, then judge the exit code, the two output streams and the files written.
// The exit code starts at -1, a value no test expects, so a run that never ended properly fails
// the first check made on it.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the program to its end and collects its output. A program that cannot be started, or is
// still running after 60 seconds, comes back as the untouched default: -1 with both texts empty.
// An empty error text beside -1 therefore points to the launch or the time limit, not to a refusal
// by the tool.
ToolRun run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // The exit code means nothing after a crash, so a crash is turned into -1 too; unlike a
    // timeout, it keeps what the program had printed.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

ToolRun cli(const QStringList& args)
{
    return run(QStringLiteral(KAL_CLI), args);
}

// The records of a list: code and trimmed text.
std::vector<std::pair<int, QString>> records(const QString& path)
{
    std::vector<std::pair<int, QString>> out;
    // A list that was never created counts as empty, so the refusal tests can ask for its records
    // without knowing whether the tool made the file.
    if (!QFileInfo::exists(path))
        return out;
    kal::DefinitionList l;
    // Records are numbered from 1. A failed open leaves n empty and ends the loop at once, and a
    // record that cannot be read is skipped, so position i - 1 in the result matches record i only
    // when every record was read.
    const auto n = l.open(path, nullptr, kal::DefinitionList::Access::Reading);
    for (std::int32_t i = 1; n && i <= *n; ++i)
        if (l.lisfiche(i))
            out.emplace_back(l.record.code, l.record.text.trimmed());
    return out;
}

// Draws through the tool and reads the picture back. The size is fixed because two images compare
// equal only when their dimensions match as well as their pixels. A failed run is reported here,
// with its arguments, but does not stop the calling test.
QImage render(const QStringList& args, const QString& out, ToolRun* r = nullptr)
{
    // Callers reuse one path for many pictures; without the removal, a run that wrote nothing
    // would hand back the previous picture and a comparison could pass on it.
    QFile::remove(out);
    const ToolRun done = cli(QStringList{QStringLiteral("render"), QStringLiteral("--size"),
                                     QStringLiteral("240x180")}
                         + args + QStringList{QStringLiteral("-o"), out});
    if (r)
        *r = done;
    EXPECT_EQ(done.exitCode, 0) << args.join(QLatin1Char(' ')).toStdString() << "\n"
                                << done.err.toStdString();
    return QImage(out);
}

// Makes a parameters file from a fresh plot state changed only by set, so every field set leaves
// alone is stored with its default. An empty set gives the file of pure defaults.
QString writeParameters(const QTemporaryDir& dir, const char* name,
                        const std::function<void(kal::PlotState&)>& set)
{
    kal::PlotState s;
    set(s);
    const QString path = dir.filePath(QString::fromLatin1(name));
    EXPECT_TRUE(kal::writeParameters(s, path));
    return path;
}

} // namespace

// All the cases add to one list, so each case also checks that the records before it are kept: the
// n-th add must print n and leave exactly n records.
TEST(CliAdd, EveryKindIsComposedAsItsDialogComposesItAndDrawsAsFromAList)
{
    // One add: the fields as typed, then the code and text expected in the record. The two may
    // differ: " SIN(T) " is stored without its outer blanks, and "[T+1]/5" becomes "(T+1)/5" in a
    // text where "][" stands between the fields. A kind such as "t" has the same code, 1, in the
    // plane and in space, but one field fewer in the plane.
    struct Case {
        const char* kind;
        bool plane;
        QStringList fields;
        int code;
        const char* text;
    } cases[] = {
        {"yx", true, {"SIN(X)"}, 0, "y = f(x)=SIN(X)"},
        {"t", false, {"COS(T)", " SIN(T) ", "[T+1]/5"}, 1,
         "x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=(T+1)/5"},
        {"t", true, {"COS(T)", "SIN(2T)"}, 1, "x=f1(t)=COS(T)][y=f2(t)=SIN(2T)"},
        {"t", false, {"T"}, 1, "x=f1(t)=T][y=f2(t)=][z=f3(t)="}, // missing fields are empty
        {"at", false, {"A", "T", "A*T/10"}, 2, "x=f1(a,t)=A][y=f2(a,t)=T][z=f3(a,t)=A*T/10"},
        {"polt", false, {"5", "T", "0"}, 3, "R=f1(t)=5][Agh=f2(t)=T][Agv=f3(t)=0"},
        {"polat", false, {"3", "A", "T"}, 4, "R=f1(a,t)=3][Agh=f2(a,t)=A][Agv=f3(a,t)=T"},
        {"droite", false, {"M(1,2,3)", "(1,0,0)"}, 5, "D(M,u):[M(1,2,3)][(1,0,0)]"},
        {"droite", true, {"M(1,2)", "(1,1)"}, 5, "D(M,u):[M(1,2)][(1,1)]"},
        {"plan", false, {"M(0,0,1)", "(1,0,0)", "(0,1,0)"}, 6,
         "P(M,u,v):[M(0,0,1)][(1,0,0)][(0,1,0)]"},
        {"droite-eq", true, {"X+Y=1"}, 7, "Droite:[X+Y=1]"},
        {"plan-eq", false, {"X+Y+Z=1"}, 7, "Plan:[X+Y+Z=1]"},
        {"segment", false, {"A(0,0,0)", "B(1,2,3)"}, 8, "Segment:[A(0,0,0)][B(1,2,3)]"},
        {"point", false, {"A(1,2,3)"}, 9, "Point:[A(1,2,3)]"},
        {"point", true, {"A(1,-2)"}, 9, "Point:[A(1,-2)]"},
        {"nuage", true, {"-1", "SIN(X)", "1"}, 14, "-1<SIN(X)<1"}, // a field may begin with "-"
        {"nuage2", false, {"0", "X*Y", "1"}, 15, "0<X*Y<1"},
    };
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("cours.lsu"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + (c.plane ? " (plan)" : ""));
        QStringList args{QStringLiteral("add"), list, QStringLiteral("--genre"),
                         QString::fromLatin1(c.kind)};
        if (c.plane)
            args << QStringLiteral("--plane");
        const ToolRun r = cli(args + c.fields);
        // Stops the test instead of going on: after a failed add, every later record number would
        // be one too high and the failures would no longer point to their cause.
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        // The standard output is the record number and a line end, nothing else, so a script can
        // use it directly as the value of --record.
        EXPECT_EQ(r.out, QString::number(++n) + QLatin1Char('\n'));
        const auto stored = records(list);
        ASSERT_EQ(int(stored.size()), n);
        EXPECT_EQ(stored.back().first, c.code);
        EXPECT_EQ(stored.back().second, QString::fromUtf8(c.text));

        // Drawn from the list and drawn from the command line: the same picture.
        const QStringList mode = c.plane ? QStringList{QStringLiteral("--plane")} : QStringList{};
        const QImage fromList = render(QStringList{QStringLiteral("--list"), list,
                                                   QStringLiteral("--record"), QString::number(n)}
                                           + mode,
                                       dir.filePath(QStringLiteral("liste.png")));
        // The definition is the kind and the fields as typed, joined by colons: the second case
        // gives "t:COS(T): SIN(T) :[T+1]/5". It therefore goes through the same tidying as add,
        // and the equal pictures show that both ways agree.
        const QImage fromDef = render(QStringList{QStringLiteral("--def"),
                                                  QString::fromLatin1(c.kind) + QLatin1Char(':')
                                                      + c.fields.join(QLatin1Char(':'))}
                                          + mode,
                                      dir.filePath(QStringLiteral("def.png")));
        // Two null images compare equal, so the comparison below proves nothing unless one of them
        // is known to be a real picture.
        ASSERT_FALSE(fromList.isNull());
        EXPECT_TRUE(fromList == fromDef);
    }
    // The genres that say their mode draw in it without --plane.
    const QImage sine = render({QStringLiteral("--def"), QStringLiteral("yx:SIN(X)")},
                                dir.filePath(QStringLiteral("sinus.png")));
    // Record 1 is the first row of the cases, so the yx row has to stay first. The list side still
    // names --plane, while the definition side does without it.
    EXPECT_TRUE(sine == render({QStringLiteral("--list"), list, QStringLiteral("--record"),
                                 QStringLiteral("1"), QStringLiteral("--plane")},
                                dir.filePath(QStringLiteral("liste.png"))));
}

// Each refusal must give exit code 2, a reason on the error stream, nothing on the standard output
// and no record. The forced adds at the end then show that the same kind of input is accepted on
// request.
TEST(CliAdd, RefusalsSayWhyAndWhereAndStoreNothing)
{
    // 1 + 300 + 1 = 302 characters. The case expects the message that the definition is not
    // stored, not one that gives a position in the formula.
    const QString tooLong = QStringLiteral("X") + QString(300, QLatin1Char('+')) + QLatin1Char('1');
    // The expected text is only a part of the error output. In the "2*X+" case it spans three
    // lines and fixes the layout: the formula is indented by two blanks and the caret follows
    // five, which puts it under the fourth character, as "position 4" says.
    struct Case {
        QStringList args;
        const char* says;
    } cases[] = {
        {{"--genre", "t", "COS(T)", "SIN(T", "0"},
         "La formule SIN(T est incorrecte : "},
        {{"--genre", "yx", "2*X+"}, "(position 4)\n  2*X+\n     ^"},
        {{"--genre", "nuage", "X", "X<2", "1"}, "contient « < »"},
        {{"--genre", "yx", tooLong}, "La définition n'est pas enregistrée."},
        {{"--genre", "rond", "1"}, "genre inconnu : « rond » (yx, t, at,"},
        {{"--genre", "t", "1", "2", "3", "4"}, "« t » prend au plus 3 champ(s) dans l'espace : 4"},
        {{"--genre", "t", "--plane", "1", "2", "3"}, "au plus 2 champ(s) dans le plan"},
        {{"--genre", "plan", "--plane", "M(0,0,0)", "(1,0,0)", "(0,1,0)"},
         "« plan » est de l'espace : --plane ne s'y applique pas"},
        {{"--genre", "point"}, "« point » demande au moins un champ"},
        {{"SIN(X)"}, "add demande un fichier de liste, --genre GENRE"},
        {{"--genre", "yx", "--bogus", "X"}, "option inconnue : --bogus"},
    };
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("l.lsu"));
    for (const Case& c : cases) {
        const ToolRun r = cli(QStringList{QStringLiteral("add"), list} + c.args);
        EXPECT_EQ(r.exitCode, 2) << c.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says)))
            << c.says << "\n" << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Every case uses the same path, so a record stored by mistake would also make the cases
        // after it fail; the first failure is the one to look at.
        EXPECT_TRUE(records(list).empty());
    }

    // "enregistrer quand même": stored, and told.
    const ToolRun forced = cli({QStringLiteral("add"), list, QStringLiteral("--force"),
                            QStringLiteral("--genre"), QStringLiteral("yx"), QStringLiteral("2*X+")});
    EXPECT_EQ(forced.exitCode, 0) << forced.err.toStdString();
    // Number 1 confirms that none of the refused adds used up a record number.
    EXPECT_EQ(forced.out, QStringLiteral("1\n"));
    EXPECT_TRUE(forced.err.contains(QStringLiteral("avertissement"))) << forced.err.toStdString();
    // Stops here if the record is missing, because the next line reads the first element.
    ASSERT_EQ(records(list).size(), 1u);
    EXPECT_EQ(records(list)[0].second, QStringLiteral("y = f(x)=2*X+"));

    // A wrong object field is refused as the objects window asks about it;
    // --force stores it as typed.
    const ToolRun object = cli({QStringLiteral("add"), list, QStringLiteral("--genre"),
                            QStringLiteral("point"), QStringLiteral("A(1,2)")});
    // Without --plane the point belongs to space, where A(1,2) is one coordinate short. The list
    // must still hold just the forced formula afterwards, and the forced point then becomes record
    // 2.
    EXPECT_EQ(object.exitCode, 2);
    EXPECT_TRUE(object.err.contains(QStringLiteral("2 coordonnées au lieu de 3")))
        << object.err.toStdString();
    EXPECT_EQ(records(list).size(), 1u);
    const ToolRun objectForced = cli({QStringLiteral("add"), list, QStringLiteral("--force"),
                            QStringLiteral("--genre"), QStringLiteral("point"), QStringLiteral("A(1,2)")});
    EXPECT_EQ(objectForced.exitCode, 0) << objectForced.err.toStdString();
    EXPECT_EQ(objectForced.out, QStringLiteral("2\n"));

    // A wrong formula given to render is not drawn, and no picture is left.
    const QString out = dir.filePath(QStringLiteral("x.png"));
    // Calls the tool directly because the render helper expects exit code 0. Position 4 is the
    // opening bracket of "SIN(T" that is never closed.
    const ToolRun drawn = cli({QStringLiteral("render"), QStringLiteral("--def"),
                           QStringLiteral("t:COS(T):SIN(T"), QStringLiteral("-o"), out});
    EXPECT_EQ(drawn.exitCode, 2);
    EXPECT_TRUE(drawn.err.contains(QStringLiteral("(position 4)"))) << drawn.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(CliRender, FrameAndViewOptionsOverTheParametersFile)
{
    QTemporaryDir dir;
    // The defaults are written to a file as well, so both sides of each comparison below name
    // their parameters explicitly and differ only in where the values come from.
    const QString defaults = writeParameters(dir, "defauts.log", [](kal::PlotState&) {});
    const QString plane = writeParameters(dir, "plan.log", [](kal::PlotState& s) {
        s.Xmin = -2;
        s.Xmax = 2;
        s.Ymin = -3;
        s.Ymax = 1.5;
        s.FondBlanc = 1;
        s.AxesVisibles = 0;
    });
    // These values are repeated as options further down; changing one here means changing the
    // matching option too.
    const QString space = writeParameters(dir, "espace.log", [](kal::PlotState& s) {
        s.Xviseur = 5;
        s.Yviseur = -5;
        s.Zviseur = 3;
        s.Tmin = 0;
        s.Tmax = 2;
        s.PasT = 0.05;
        s.Zmin = -4;
        s.Zmax = 4;
    });
    const QString png = dir.filePath(QStringLiteral("a.png"));
    const auto with = [](const QString& params, QStringList args) {
        return QStringList{QStringLiteral("--params"), params} + args;
    };
    const QStringList sine{QStringLiteral("--def"), QStringLiteral("yx:SIN(X)")};
    const QStringList helix{QStringLiteral("--def"), QStringLiteral("t:COS(T):SIN(T):T")};

    // The options give what the file gives, in the readers of the dialogs.
    const QImage fromFile = render(with(plane, sine), png);
    // The options spell the values of the plane file in other ways: "-4/2:2" is a computed bound
    // giving -2 and 2, and "-3;1,5" gives -3 and 1.5, with a semicolon between the bounds and a
    // decimal comma inside the second.
    EXPECT_TRUE(fromFile == render(with(defaults, sine + QStringList{"--x", "-4/2:2", "--y",
                                                                      "-3;1,5", "--fond", "blanc",
                                                                      "--sans-axes"}),
                                   png));
    // ... and take the place of the file's.
    EXPECT_TRUE(render(with(defaults, sine + QStringList{"--sans-axes"}), png)
                == render(with(plane, sine + QStringList{"--x", "-10:10", "--y", "-10:10",
                                                          "--fond", "noir"}),
                          png));
    // Guards the equalities above: if the tool ignored both the file and the options, all the
    // pictures would be the same and those checks would pass.
    EXPECT_FALSE(fromFile == render(with(defaults, sine), png));
    // 2P/P comes to 2, so the frame is the one already in the file. The picture must not change,
    // which also shows that giving --x leaves the file's other settings alone.
    EXPECT_TRUE(fromFile == render(with(plane, sine + QStringList{"--x", "-2:2P/P"}), png));

    const QImage spaceFile = render(with(space, helix), png);
    // The comma has two roles here: it separates the coordinates in "5,-5,3" but is the decimal
    // mark in "0:2:0,05", where the third part is the step 0.05.
    EXPECT_TRUE(spaceFile == render(with(defaults, helix + QStringList{"--oeil", "5,-5,3", "--t",
                                                                       "0:2:0,05", "--z", "-4:4"}),
                                    png));
    EXPECT_FALSE(spaceFile == render(with(space, helix + QStringList{"--direction", "1,1,0"}), png));

    // A bad value ends the render with the option's name; no picture.
    struct Bad {
        // The options under test, and a part of the message they must cause. Some values are
        // readable but still refused, such as a step of 0; the last rows are about definitions
        // that cannot go together, or with a list.
        QStringList args;
        const char* says;
    } bad[] = {
        {{"--x", "1:2:3"}, "--x illisible : « 1:2:3 » (MIN:MAX attendu)"},
        {{"--x", "-2Q:2"}, "--x : Xmin illisible : « -2Q »"},
        {{"--y", "1/0:1"}, "--y : Ymin illisible"},
        {{"--t", "0:1:0"}, "--t : PasT illisible : « 0 » : 0 ne convient pas"},
        {{"--n", "0,10"}, "--n : NbrCalX illisible"},
        {{"--oeil", "1,2"}, "--oeil illisible"},
        {{"--fond", "gris"}, "--fond illisible : « gris »"},
        {{"--couleur", "violet"}, "--couleur illisible : « violet »"},
        {{"--couleur", "256,0,0"}, "--couleur illisible"},
        {{"--couleur", "rouge", "--couleur", "vert"}, "--couleur est donnée 2 fois pour 1"},
        {{"--def", "spirale:T"}, "genre inconnu : « spirale »"},
        {{"--def", "yx:X", "--def", "plan-eq:Z=0"}, "« yx » est du plan et « plan-eq » de l'espace"},
        {{"--def", "yx:X", "--list", "l.lsu"}, "--def dessine sans liste"},
    };
    for (const Bad& b : bad) {
        // Earlier renders used this path, so the check that no picture exists would fail on a
        // leftover.
        QFile::remove(png);
        // The sine is added only to cases without a definition of their own. The case with two
        // colours relies on it: its message counts 2 colours for exactly 1 definition.
        const ToolRun r = cli(QStringList{QStringLiteral("render")} + helix.mid(0, 0)
                          + (b.args.contains(QStringLiteral("--def")) ? QStringList{} : sine)
                          + b.args + QStringList{QStringLiteral("-o"), png});
        EXPECT_EQ(r.exitCode, 2) << b.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(b.says))) << b.says << "\n"
                                                               << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(png));
    }
}

TEST(CliRender, EachDefinitionTakesItsColourInOrder)
{
    QTemporaryDir dir;
    const QString png = dir.filePath(QStringLiteral("c.png"));
    // Pixels of mostly one channel (the smoothing spreads a line's colour).
    const auto count = [](const QImage& img, QRgb colour) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
                const int want[3] = {qRed(colour), qGreen(colour), qBlue(colour)};
                bool like = true;
                // A channel present in the wanted colour must exceed 120 and an absent one must
                // stay below 60. For pure red, (200,30,30) counts, while (200,100,0) and white do
                // not.
                for (int i = 0; i < 3; ++i)
                    like = like && (want[i] ? c[i] > 120 : c[i] < 60);
                n += like;
            }
        return n;
    };
    // Two level lines that never meet, so neither covers the other's pixels. The axes are left out
    // so that their pixels cannot enter the counts.
    const QStringList lines{"--def", "yx:5", "--def", "yx:-5", "--sans-axes"};
    const QImage plain = render(lines, png);
    EXPECT_GT(count(plain, qRgb(255, 0, 0)), 200); // both in the trace colour, red
    const QImage coloured = render(lines + QStringList{"--couleur", "vert", "--couleur", "0,0,255"},
                                   png);
    // No red at all means that neither definition kept the trace colour. Each line crosses a
    // picture 240 pixels wide, so asking for more than 100 pixels leaves room for columns lost to
    // smoothing.
    EXPECT_EQ(count(coloured, qRgb(255, 0, 0)), 0);
    EXPECT_GT(count(coloured, qRgb(0, 255, 0)), 100);
    EXPECT_GT(count(coloured, qRgb(0, 0, 255)), 100);
    // Fewer colours than definitions: the others keep the trace colour.
    const QImage one = render(lines + QStringList{"--couleur", "vert"}, png);
    EXPECT_GT(count(one, qRgb(0, 255, 0)), 100);
    EXPECT_GT(count(one, qRgb(255, 0, 0)), 100);
}

TEST(CliVersion, GivesTheToolsAndQtsVersions)
{
    const ToolRun r = cli({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.startsWith(QStringLiteral("kalimbre-cli " KAL_VERSION))) << r.out.toStdString();
    // The version compared is that of the Qt library loaded by this test program, so the test
    // expects the tool to run with the same one.
    EXPECT_TRUE(r.out.contains(QStringLiteral("\nQt ") + QString::fromLatin1(qVersion())));
    EXPECT_TRUE(r.err.isEmpty());
}

TEST(CliManual, PagesReadWithoutWarningsAndNameEveryGenre)
{
    const QString groff = QStandardPaths::findExecutable(QStringLiteral("groff"));
    // A missing groff fails the test instead of skipping it, so the pages cannot go unchecked
    // unnoticed.
    ASSERT_FALSE(groff.isEmpty()) << "groff (groff-base in scripts/packages.txt) is missing";
    QStringList pages{QStringLiteral(KAL_MAN_DIR "/kalimbre-cli.1")};
    // The second page is checked only where it exists; the first is required, and its text is
    // searched below.
    if (QFileInfo::exists(QStringLiteral(KAL_MAN_DIR "/kalimbre.1")))
        pages << QStringLiteral(KAL_MAN_DIR "/kalimbre.1");
    for (const QString& page : pages) {
        // -ww turns on every warning and -Z stops before the output is turned into a final format.
        // Warnings need not change the exit code, which is why the error stream must be empty too.
        const ToolRun r = run(groff, {QStringLiteral("-man"), QStringLiteral("-Z"),
                                  QStringLiteral("-ww"), page});
        EXPECT_EQ(r.exitCode, 0) << page.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << page.toStdString() << ": " << r.err.toStdString();
        EXPECT_FALSE(r.out.isEmpty());
    }

    QFile man(pages[0]);
    ASSERT_TRUE(man.open(QIODevice::ReadOnly));
    const QString manText = QString::fromLatin1(man.readAll());
    QFile completion(QStringLiteral(KAL_COMPLETION));
    ASSERT_TRUE(completion.open(QIODevice::ReadOnly));
    const QString completionText = QString::fromUtf8(completion.readAll());
    // The options of the full turn: in the page and offered by the completion.
    for (const char* option : {"tour", "images", "ips"}) {
        // The page's source writes each hyphen as "\-", so the search is for the escaped form. The
        // blank after the name keeps a longer option with the same beginning from matching.
        EXPECT_TRUE(manText.contains(QStringLiteral("\\-\\-") + QLatin1String(option) + QLatin1Char(' ')))
            << option;
        EXPECT_TRUE(completionText.contains(QStringLiteral(" --") + QLatin1String(option) + QLatin1Char(' ')))
            << option;
    }
    const ToolRun help = cli({QStringLiteral("add"), QStringLiteral("--help")});
    // The names come from the program's own table, so a kind added there fails this test until the
    // page, the completion and the help of add all name it.
    for (const kal::KindName& n : kal::kindNames()) {
        // A name with a hyphen, such as droite-eq, may stand in the page either plain or as
        // "droite\-eq"; both are accepted, alone on a .B line.
        const QString groffName = QString(n.name).replace(QLatin1Char('-'), QStringLiteral("\\-"));
        EXPECT_TRUE(manText.contains(QStringLiteral("\n.B ") + n.name + QLatin1Char('\n'))
                    || manText.contains(QStringLiteral("\n.B ") + groffName + QLatin1Char('\n')))
            << n.name.toStdString();
        // Takes what lies between genres=" and the next quote. It is split into words before the
        // search, since a plain text search for "t" would already succeed on "at".
        const QString words = completionText.section(QStringLiteral("genres=\""), 1).section(
            QLatin1Char('"'), 0, 0);
        EXPECT_TRUE(words.split(QLatin1Char(' ')).contains(n.name))
            << n.name.toStdString();
        // The help is looked for on the error stream, each kind at the start of an indented line
        // and followed by a blank.
        EXPECT_TRUE(help.err.contains(QStringLiteral("\n      ") + n.name + QLatin1Char(' ')))
            << n.name.toStdString();
    }
}
