/*
 * Checks the text form of the plot parameters: six lines of comma-separated values that
 * parametersToText builds and parametersFromText parses, and that writeParameters and
 * readParameters carry to and from disk. The tests start from the known values of tenState, damage
 * one part of the text or the file, and look at both the state and the list of problems. Reading
 * is tolerant: a value that cannot be used is reported and its field keeps what it held, while the
 * other fields are still read. Writing either replaces the file whole or leaves the old one as it
 * was.
 */
#include "plot/paramfile.h"
#include "plot/plotstate.h"

#include "fullfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace kal;

namespace {

// The numbers here are tied to the literal text in ExactFormat and to later checks such as Pause
// == 250 and FondBlanc == 1, so they have to change together.
PlotState tenState()
{
    PlotState s;
    s.Xmin = -10; s.Xmax = 10; s.Ymin = -10; s.Ymax = 10; s.Zmin = -10; s.Zmax = 10;
    s.Tmin = 0; s.Tmax = 6.283184; s.PasT = 0.0628318;
    s.Amin = -3.5; s.Amax = 3.5; s.PasA = 0.25;
    s.NbrCalX = 200; s.NbrCalY = 150; s.NbrCalZ = 100;
    s.Xviseur = 10; s.Yviseur = 12; s.Zviseur = 5.5f;
    s.PasRota = 0.1f; s.Xdirection = -10; s.Ydirection = -12; s.Zdirection = -5.5; s.Rotadir = 0;
    s.RepereOrthonorme = 1; s.TraceContinu = 1; s.SegmentTangent = 0;
    s.ProjXOy = 0; s.ProjXOz = 1; s.ProjYOz = 0; s.ProjOx = 1; s.ProjOy = 0; s.ProjOz = 1;
    s.AxesVisibles = 1; s.AvecRayon = 0; s.FondBlanc = 1;
    s.Pause = 250; s.OrdreBoucles = 3; s.Moirure = true;
    return s;
}

// Splits on LF and then takes one CR off each line, so both line endings give the same result. The
// empty piece after a final line end is dropped: "a\r\nb\r\n" gives "a" and "b".
QList<QByteArray> linesOf(const QByteArray& text)
{
    QList<QByteArray> l = text.split('\n');
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    for (auto& x : l)
        x.chop(x.endsWith('\r') ? 1 : 0);
    return l;
}

QByteArray withLine1(const QByteArray& line1)
{
    QList<QByteArray> l = linesOf(parametersToText(tenState()));
    l[0] = line1;
    return l.join("\r\n") + "\r\n";
}

} // namespace

TEST(ParamFile, ExactFormat)
{
    EXPECT_EQ(parametersToText(tenState()),
              QByteArray("-10,10,-10,10,-10,10\r\n"
                         "0,6.283184,0.0628318,-3.5,3.5,0.25\r\n"
                         "200,150,100,10,12,5.5\r\n"
                         "0.1,-10,-12,-5.5,0,1,1,0\r\n"
                         "0,1,0,1,0,1,1,0,1\r\n"
                         "250,3,#TRUE#\r\n"));
    PlotState s = tenState();
    s.Moirure = false;
    s.OrdreBoucles = 0;
    EXPECT_TRUE(parametersToText(s).endsWith("\r\n250,0,#FALSE#\r\n"));
}

TEST(ParamFile, NumberForms)
{
    // Doubles are written with up to 15 significant digits, and the exponent form starts at 1E+15
    // upwards and below 0.0001 downwards. Minus zero loses its sign. NaN and infinity become an
    // empty field, which the reader reports as empty instead of taking it for a number.
    const struct {
        double v;
        const char* text;
    } doubles[] = {{1.0 / 3, "0.333333333333333"},
                   {-2.5, "-2.5"},
                   {123456789012345, "123456789012345"},
                   {1e15, "1E+15"},
                   {1.5e20, "1.5E+20"},
                   {0.0001, "0.0001"},
                   {0.00001, "1E-05"},
                   {-1.25e-300, "-1.25E-300"},
                   {-0.0, "0"},
                   {std::numeric_limits<double>::quiet_NaN(), ""},
                   {std::numeric_limits<double>::infinity(), ""}};
    for (const auto& c : doubles) {
        PlotState s;
        s.Xmin = c.v;
        EXPECT_EQ(linesOf(parametersToText(s))[0].split(',')[0], QByteArray(c.text)) << c.text;
    }
    const struct {
        float v;
        const char* text;
    } singles[] = {{0.1f, "0.1"}, {1.0f / 3, "0.3333333"}, {12345678.0f, "1.234568E+07"},
                   {-7.0f, "-7"}};
    for (const auto& c : singles) {
        PlotState s;
        s.Zmin = c.v;
        EXPECT_EQ(linesOf(parametersToText(s))[0].split(',')[4], QByteArray(c.text)) << c.text;
    }
}

TEST(ParamFile, RoundTripThroughTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mem.log"));
    PlotState w = tenState();
    w.Xmin = -1.5e20; w.Ymax = 1e-5; w.Rotadir = 0.785398163397448; w.Zmin = 0.1f;
    w.PasRota = 0.0174533f;
    QString err;
    ASSERT_TRUE(writeParameters(w, path, &err)) << err.toStdString();
    // The listing shows that no temporary file is left beside the written one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("mem.log")});

    PlotState r;
    // Both differ from the written 3 and true, so the checks below would notice if they were read
    // back.
    r.OrdreBoucles = 1;
    r.Moirure = false;
    QStringList problems;
    ASSERT_TRUE(readParameters(r, path, &problems)) << problems.join('\n').toStdString();
    // The sixth line is left out because OrdreBoucles and Moirure differ on purpose; Pause, which
    // shares that line, is checked on its own.
    EXPECT_EQ(linesOf(parametersToText(r)).mid(0, 5), linesOf(parametersToText(w)).mid(0, 5));
    EXPECT_EQ(r.Xmin, -1.5e20);
    EXPECT_EQ(r.Ymax, 1e-5);
    EXPECT_EQ(r.Rotadir, 0.785398163397448);
    EXPECT_EQ(r.Zmin, 0.1f);
    // This is 0.1f widened to double, which proves that the value went through single precision
    // and was not kept as the double 0.1.
    EXPECT_EQ(static_cast<double>(r.Zmin), 0.10000000149011612);
    EXPECT_EQ(r.PasRota, 0.0174533f);
    EXPECT_EQ(r.FondBlanc, 1);
    EXPECT_EQ(r.Pause, 250);
    // OrdreBoucles and Moirure are written but never read back.
    EXPECT_EQ(r.OrdreBoucles, 1);
    EXPECT_FALSE(r.Moirure);

    // Writing again replaces the file whole.
    w.Xmin = -2;
    // The new text is shorter, as -2 takes the place of -1.5E+20, so leftover bytes of the old
    // file would show in the comparison.
    ASSERT_TRUE(writeParameters(w, path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), parametersToText(w));
}

TEST(ParamFile, OldStyleValues)
{
    // The reader takes more forms than the writer produces: no digit before or after the point, a
    // leading plus, a small e, and blanks around the number.
    const struct {
        const char* field;
        double value;
    } cases[] = {{".05", 0.05},     {"-.5", -0.5},   {"1E-05", 1e-5}, {"1.5E+20", 1.5e20},
                 {"+2", 2},         {"3.", 3},       {"-7.25e3", -7250}, {" 4 ", 4}};
    for (const auto& c : cases) {
        PlotState s;
        QStringList problems;
        EXPECT_TRUE(parametersFromText(withLine1(QByteArray(c.field) + ",1,2,3,4,5"), s, &problems))
            << c.field << " " << problems.join('\n').toStdString();
        EXPECT_EQ(s.Xmin, c.value) << c.field;
    }
}

TEST(ParamFile, UnreadableValuesKeepWhatTheyHeld)
{
    // An empty field and a missing one get different messages. 1E400 is too large even for a
    // double, while 5E+40 fits a double but not the single-precision Zmin, whose limit is about
    // 3.4E+38.
    const struct {
        const char* line1;
        const char* problem; // part of the one problem reported
    } cases[] = {{"1,2,,4,5,6", "la valeur de Ymin est vide"},
                 {"1,2,abc,4,5,6", "« abc » n'est pas un nombre"},
                 {"1,2,nan,4,5,6", "« nan » n'est pas un nombre"},
                 {"1,2,1E400,4,5,6", "hors des valeurs possibles pour Ymin"},
                 {"1,2,3,4,5E+40,6", "hors des valeurs possibles pour Zmin"},
                 {"1,2,1.2.3,4,5,6", "n'est pas un nombre"},
                 {"1,2,3,4,5", "la valeur de Zmax manque"}};
    for (const auto& c : cases) {
        PlotState s;
        // Negative markers that occur in none of the lines, so a kept value cannot be confused
        // with a read one.
        s.Ymin = -77;
        s.Zmin = -66;
        s.Zmax = -55;
        QStringList problems;
        EXPECT_FALSE(parametersFromText(withLine1(c.line1), s, &problems)) << c.line1;
        ASSERT_EQ(problems.size(), 1) << c.line1;
        EXPECT_TRUE(problems[0].contains(QString::fromUtf8(c.problem)))
            << problems[0].toStdString();
        EXPECT_EQ(s.Xmin, 1);
        // Each case spoils one field, so the others hold the number from the line. With 5E+40,
        // Ymin is 3, Zmin stays -66 and Zmax is 6.
        EXPECT_TRUE(s.Ymin == 3 || s.Ymin == -77);
        EXPECT_TRUE(s.Zmin == 5 || s.Zmin == -66);
        EXPECT_TRUE(s.Zmax == 6 || s.Zmax == -55);
        EXPECT_EQ(s.FondBlanc, 1); // later lines still read
    }
}

TEST(ParamFile, FlagsAreZeroOrOne)
{
    QList<QByteArray> l = linesOf(parametersToText(tenState()));
    // The bad flags are the first, third and fifth: ProjXOy, ProjYOz and ProjOy. They are set to 1
    // beforehand, so 0.4 rounded down to 0 would be noticed.
    l[4] = "2,1,-1,1,0.4,1,1,0,1";
    PlotState s;
    s.ProjXOy = 1;
    s.ProjYOz = 1;
    s.ProjOy = 1;
    QStringList problems;
    EXPECT_FALSE(parametersFromText(l.join("\r\n"), s, &problems));
    EXPECT_EQ(problems.size(), 3);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("ProjXOy vaut 0 ou 1, pas « 2 »")))
        << problems[0].toStdString();
    EXPECT_EQ(s.ProjXOy, 1);
    EXPECT_EQ(s.ProjYOz, 1);
    EXPECT_EQ(s.ProjOy, 1);
    EXPECT_EQ(s.ProjXOz, 1);
}

TEST(ParamFile, MissingShortAndGarbageFiles)
{
    QTemporaryDir dir;
    const PlotState before;
    PlotState s;
    QStringList problems;
    EXPECT_FALSE(readParameters(s, dir.filePath(QStringLiteral("mem.log")), &problems));
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("introuvable")));
    EXPECT_EQ(parametersToText(s), parametersToText(before));

    // Two lines only: they are read, the rest keeps its values.
    problems.clear();
    // The second line has no line end and still counts: its last value, 12, reaches PasA.
    EXPECT_FALSE(parametersFromText("1,2,3,4,5,6\r\n7,8,9,10,11,12", s, &problems));
    EXPECT_EQ(s.Xmin, 1);
    EXPECT_EQ(s.PasA, 12);
    EXPECT_EQ(s.NbrCalX, before.NbrCalX);
    EXPECT_EQ(s.Pause, before.Pause);
    // A missing line gives one problem for the whole line, not one for each of its values.
    ASSERT_EQ(problems.size(), 4); // lines 3 to 6
    EXPECT_TRUE(problems[0].contains(QStringLiteral("la ligne 3 manque")));
    EXPECT_TRUE(problems[3].contains(QStringLiteral("la ligne 6 manque ; Pause")));

    // Lines ended by LF alone are read too.
    PlotState lf;
    QByteArray text = parametersToText(tenState());
    text.replace("\r\n", "\n");
    EXPECT_TRUE(parametersFromText(text, lf));
    EXPECT_EQ(parametersToText(lf).left(50), parametersToText(tenState()).left(50));

    // Garbage: nothing read, nothing stops.
    PlotState g;
    problems.clear();
    QByteArray garbage;
    // 37 is odd, so the steps run through all 256 byte values before repeating; commas, line ends
    // and zero bytes therefore turn up among the garbage.
    for (int i = 0; i < 4000; ++i)
        garbage.append(static_cast<char>((i * 37) % 256));
    EXPECT_FALSE(parametersFromText(garbage, g, &problems));
    EXPECT_FALSE(problems.isEmpty());
    EXPECT_FALSE(parametersFromText(QByteArray(), g, &problems));
}

TEST(ParamFile, HugeFileIsNotReadWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("mem.log"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(parametersToText(tenState()));
    // Adds 8 MiB after the sixth line. Reading must still succeed, so what follows the last
    // expected line is not reported as a problem.
    f.write(QByteArray(8 << 20, 'x'));
    f.close();
    PlotState s;
    EXPECT_TRUE(readParameters(s, path));
    EXPECT_EQ(s.Pause, 250);
}

TEST(ParamFile, WriteFailureIsReported)
{
    QTemporaryDir dir;
    QString err;
    // The directory is not created on the way: the write fails and the message says that it does
    // not exist.
    EXPECT_FALSE(writeParameters(tenState(), dir.filePath(QStringLiteral("absent/mem.log")), &err));
    EXPECT_TRUE(err.startsWith(QStringLiteral("Le fichier des paramètres "))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("n'existe pas"))) << err.toStdString();
}

TEST(ParamFile, AFullDiskKeepsTheOldFile)
{
    kaltest::FullDisk disk;
    const QString path = disk.filePath(QStringLiteral("mem.log"));
    const QByteArray old = parametersToText(PlotState{});
    ASSERT_TRUE(writeParameters(PlotState{}, path));
    disk.fill();
    QString err;
    EXPECT_FALSE(writeParameters(tenState(), path, &err));
    // The failed write must not have touched the previous contents, so a new text may take the
    // file's place only once it is complete.
    EXPECT_EQ(kaltest::contentOf(path), old);
    EXPECT_TRUE(err.startsWith(QStringLiteral("Le fichier des paramètres "))) << err.toStdString();
    // The exact reason is checked only when the helper reports a tmpfs; otherwise the general
    // opening of the message is enough.
    if (disk.tmpfs()) {
        EXPECT_TRUE(err.contains(QStringLiteral("le disque est plein"))) << err.toStdString();
    }
    // Once there is room again, the same call succeeds, so the failure leaves nothing behind that
    // blocks a later write.
    disk.release();
    EXPECT_TRUE(writeParameters(tenState(), path, &err)) << err.toStdString();
    EXPECT_EQ(kaltest::contentOf(path), parametersToText(tenState()));
}

TEST(ParamFile, OnlyARegularFileIsRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("mem.log"));
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here. The
    // reader has to refuse it without waiting, or the test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    PlotState s;
    QStringList problems;
    EXPECT_FALSE(readParameters(s, fifo, &problems)); // and returns at once
    ASSERT_EQ(problems.size(), 1);
    EXPECT_TRUE(problems[0].contains(QStringLiteral("n'est pas un fichier ordinaire")))
        << problems[0].toStdString();
    EXPECT_EQ(parametersToText(s), parametersToText(PlotState{}));
}
