#include "definitions/definitionlist.h"

#include "asuser.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Result of one run. exitCode keeps -1 when the program did not start, ran too long or crashed, so
// such a run matches neither the 0 nor the 2 that the tests expect.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Arguments go to the program as a list, without a shell, so "*", "(" and "^" in a formula need no
// quoting. The output is read after the end of the process; QProcess gathers both streams while it
// waits, so a long listing does not block the child.
CliRun cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KAL_CLI), args);
    CliRun r;
    // False after 30 seconds, and also when the program could not be started. The second wait lets
    // the killed process end before p is destroyed; the caller then gets -1 and two empty texts.
    if (!p.waitForFinished(30000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    // After a crash exitCode() has no meaning, hence the test of exitStatus() first.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Cuts at blanks and drops empty pieces, so "eval" alone gives one argument. An argument that
// itself holds a blank cannot be written this way; those tests build their list by hand.
QStringList split(const char* args)
{
    return QString::fromUtf8(args).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// One record: 16-bit little-endian code, 300 bytes of Windows-1252 text.
QByteArray recordBytes(std::int16_t code, const QByteArray& cp1252)
{
    // The result is 302 bytes whatever the text: a longer text is cut at 300 bytes, a shorter one
    // padded with blanks. A text of 13 bytes makes b 15 bytes long, and 287 blanks follow.
    QByteArray b;
    b.append(char(code & 0xff));
    b.append(char((code >> 8) & 0xff));
    b.append(cp1252.left(300));
    b.append(QByteArray(302 - b.size(), ' '));
    return b;
}

} // namespace

TEST(CliEval, PrintsTheValueAlone)
{
    struct Case {
        const char* args;
        const char* out;
    } cases[] = {
        {"eval SIN(X) x=0", "0\n"},
        {"eval 2X^2 x=3", "18\n"},
        {"eval Y=2X^2 t=3", "18\n"},          // prepared as a traced formula
        {"eval [X+1]*2 a=0.5", "3\n"},
        {"eval --vars 2 A*T a=2 t=3", "6\n"},
        {"eval --vars 2 A*T x=2 y=-1.5", "-3\n"},
        {"eval --vars 3 X^2+Y^2 x=3 y=4", "25\n"},
        {"eval --vars=3 X+Y+Z z=1e-1", "0.10000000000000001\n"},
        {"eval LN(0)", "1000000000\n"},
        {"eval 1/X", "1000000000\n"},          // x not given: 0
        {"eval 1/0", "1000000000\n"},
        {"eval RAC(X) x=-1", "0\n"},
        {"eval 1000000000", "1000000000\n"},    // a value, though the same as undefined
        {"eval --vars 2 A*T a=1e5 t=1e5", "10000000000\n"},
        {"eval X x=+2.5", "2.5\n"},
        {"eval -X^2 x=3", "-9\n"},            // a formula may begin with "-"
        {"eval -- -X x=2", "-2\n"},
    };
    for (const Case& c : cases) {
        const CliRun r = cli(split(c.args));
        EXPECT_EQ(r.exitCode, 0) << c.args << "\n" << r.err.toStdString();
        EXPECT_EQ(r.out, QString::fromUtf8(c.out)) << c.args;
    }
}

// A refusal leaves standard output empty, so a script that captures the value cannot take a
// message for a number.
TEST(CliEval, RefusalsGoToStandardErrorWithExitCode2)
{
    const char* refused[] = {
        "eval 2*(X+1",                 // invalid formula
        "eval SIN(X) q=1",             // unknown name
        "eval --vars 2 A*T z=1",       // z is not a variable with two
        "eval SIN(X) x=1,5",           // decimal comma in a value
        "eval SIN(X) x=abc",
        "eval SIN(X) x",               // no "="
        "eval --vars 4 X",
        "eval",
    };
    for (const char* args : refused) {
        const CliRun r = cli(split(args));
        EXPECT_EQ(r.exitCode, 2) << args;
        EXPECT_TRUE(r.out.isEmpty()) << args;
        EXPECT_FALSE(r.err.isEmpty()) << args;
    }
}

TEST(CliEval, InvalidFormulaGivesItsPosition)
{
    // Positions count from 1: in 2*X+Q the unknown Q is the fifth character.
    const CliRun r = cli({QStringLiteral("eval"), QStringLiteral("2*X+Q")});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QStringLiteral("position 5"))) << r.err.toStdString();

    // Counted in the text as typed, blanks and the part before "=" included.
    const CliRun typed = cli({QStringLiteral("eval"), QStringLiteral("y = X +  Q")});
    // In "y = X +  Q" nine characters come before Q, blanks included, hence 10. Counted in the
    // bare formula X+Q it would be 3, so this case tells the two ways of counting apart.
    EXPECT_EQ(typed.exitCode, 2);
    EXPECT_TRUE(typed.err.contains(QStringLiteral("position 10"))) << typed.err.toStdString();
}

TEST(CliMessages, QuotesAreTrimmedAndLongOnesCut)
{
    // A refused record: its part quoted without the padding of the record.
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Essai.lsu"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordBytes(1, "x=COS(T)][y=SIN(T)][z=T+*2"));
    }
    const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--list"), list,
                          QStringLiteral("--record"), QStringLiteral("1"), QStringLiteral("-o"),
                          dir.filePath(QStringLiteral("a.png"))});
    EXPECT_TRUE(r.err.contains(QStringLiteral("\nz=T+*2 : "))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains(QStringLiteral("  "))) << r.err.toStdString();

    // A formula of 3000 characters: a few dozen of them around the error,
    // the caret under it.
    const QString formula = QStringLiteral("1+").repeated(1500) + QLatin1Char('*');
    const CliRun e = cli({QStringLiteral("eval"), formula});
    EXPECT_EQ(e.exitCode, 2);
    EXPECT_LT(e.err.size(), 400) << e.err.size();
    const QStringList lines = e.err.trimmed().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    const QString& quote = lines[lines.size() - 2];
    const int at = int(lines.last().indexOf(QLatin1Char('^')));
    ASSERT_GT(at, 0) << e.err.toStdString();
    EXPECT_TRUE(quote.startsWith(QStringLiteral("  ") + QChar(0x2026))) << quote.toStdString();
    ASSERT_LT(at, quote.size());
    EXPECT_EQ(quote.at(at), QLatin1Char('*'));
}

// A request for help ends like a wrong command: usage on standard error and exit code 2. "dessine"
// stands for an unknown command, and the last two cases ask for help after a valid one.
TEST(CliUsage, NoArgumentsOrHelpShowTheUsage)
{
    for (const QStringList& args :
         {QStringList{}, QStringList{QStringLiteral("--help")}, QStringList{QStringLiteral("dessine")},
          QStringList{QStringLiteral("eval"), QStringLiteral("--help")},
          QStringList{QStringLiteral("render"), QStringLiteral("-h")}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("Utilisation"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}

TEST(CliList, PrintsTheListLinesInUtf8TitleFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Essai.lsu"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordBytes(0, "y=f(x)=SIN(X)"));
        f.write(recordBytes(1, "x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5 h\xe9lice"));
        f.write("\x05\x00partial", 9); // a trailing partial record is ignored
    }
    const CliRun r = cli({QStringLiteral("list"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4); // title, two records, empty after the last newline
    EXPECT_EQ(lines[0], kal::ListTitle);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0001]y=f(x)=SIN(X)  "))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[00")));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("T/5 hélice")));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[01")));
    EXPECT_EQ(lines[3], QString());
    kal::ListRecord rec;
    rec.code = 0;
    ASSERT_TRUE(rec.setText(QStringLiteral("y=f(x)=SIN(X)")));
    EXPECT_EQ(lines[1], kal::listLine(1, rec));
}

TEST(CliList, MissingFileIsAnErrorAndIsNotCreated)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Absente.lsu"));
    const CliRun r = cli({QStringLiteral("list"), path});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_FALSE(r.err.isEmpty());
    // Opening a file in a writing mode would create it; reading a list must leave the directory as
    // it was.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(cli({QStringLiteral("list"), dir.path()}).exitCode, 2); // a directory
    EXPECT_EQ(cli({QStringLiteral("list")}).exitCode, 2);
}

TEST(CliList, OneLinePerRecordWhateverTheBytes)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Brouillee.lsu"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is cut before F because F is a hexadecimal digit and would be taken into the
        // escape \x81. The length 15 is explicit since the second byte is zero.
        f.write(recordBytes(9, QByteArray("A\0B\x1b[2JC\rD\nE\x7f\x81" "F", 15)));
        // Random bytes, controls included.
        quint32 x = 12345;
        // 33 whole records, codes included, so the codes are random too. The generator starts from
        // a fixed number and its unsigned product wraps at 32 bits, which gives the same bytes at
        // each run.
        for (int i = 0; i < 33 * 302; ++i) {
            x = x * 1103515245u + 12345u;
            // The high byte is taken because the low bits of such a generator repeat after a short
            // cycle.
            f.putChar(char(x >> 24));
        }
    }
    const CliRun r = cli({QStringLiteral("list"), path});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList lines = r.out.split(QLatin1Char('\n'));
    // Title, 1 + 33 records, and the empty piece after the last newline. A carriage return or
    // newline let through from a record could break this count or the display.
    ASSERT_EQ(lines.size(), 1 + 34 + 1);
    const QString bad(QChar(0xFFFD));
    // Six bytes are replaced, one mark for each: 00, 1B, 0D, 0A, 7F and 81. The rest of the escape
    // sequence, "[2J", stays as ordinary text.
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("0001]A") + bad + "B" + bad + "[2JC" + bad + "D"
                                    + bad + "E" + bad + bad + "F"))
        << lines[1].toStdString();
    // The ranges refused are the controls below 0x20 and those from 0x7F to 0x9F; 0xA0 and above
    // are printable or harmless to the line.
    for (const QString& line : lines)
        for (const QChar c : line)
            EXPECT_FALSE(c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
                << line.toStdString();
}

TEST(CliList, AFileTooLargeForAListIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Enorme.lsu"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The first factor is 64-bit, so the whole product is; 600 thousand million would overflow
        // an int. The file has a length but no written data, and at 302 bytes a record it would
        // hold nearly two thousand million of them.
        ASSERT_TRUE(f.resize(qint64(600) * 1000 * 1000 * 1000)); // sparse
    }
    // Both commands that open a list must refuse it with a message about its records, before
    // printing or drawing anything.
    for (const QStringList& args :
         {QStringList{QStringLiteral("list"), path},
          QStringList{QStringLiteral("render"), "--list", path, "--record", "1", "-o",
                      dir.filePath(QStringLiteral("a.png"))}}) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains(QStringLiteral("fiches"))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.png"))));
}

// --- render ------------------------------------------------------------------

namespace {

// The tests name these records by number: 1 is a horizontal line in the plane, 2 a helix in space,
// 3 has a parenthesis left open. A new record belongs at the end, or those numbers shift. The path
// is empty when the file cannot be opened.
QString writeList(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("Dessins.lsu"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(recordBytes(0, "y=f(x)=5"));
    f.write(recordBytes(1, "x=f1(t)=5COS(T)][y=f2(t)=5SIN(T)][z=f3(t)=T"));
    f.write(recordBytes(0, "y=f(x)=2*(X+1"));
    return path;
}

} // namespace

TEST(CliRender, PlaneCurveIsDrawnAboveTheXAxis)
{
    QTemporaryDir dir;
    const QString list = writeList(dir);
    const QString out = dir.filePath(QStringLiteral("plan.png"));
    const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--list"), list,
                          QStringLiteral("--record"), QStringLiteral("1"), QStringLiteral("--plane"),
                          QStringLiteral("--size"), QStringLiteral("320x240"), QStringLiteral("-o"),
                          out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    const QImage img(out);
    ASSERT_EQ(img.size(), QSize(320, 240));
    // The x axis is the row with the most light grey or white pixels; y = 5 is a red
    // horizontal line above it, and nothing else is red.
    int axisRow = -1, axisCount = 0;
    // Rows holding a long run of red, as opposed to red, which counts the red pixels of the whole
    // picture.
    QList<int> redRows;
    int red = 0;
    for (int y = 0; y < img.height(); ++y) {
        int white = 0, redHere = 0;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y) & 0xffffff;
            // Each comparison gives 0 or 1, added to the count. The thresholds are far from full
            // brightness because smoothing dims the edges of a line.
            white += qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) > 100;
            redHere += qRed(p) >= 100 && qGreen(p) < 60 && qBlue(p) < 60;
        }
        // The comparison is strict, so of two rows with equal counts the upper one is kept.
        if (white > axisCount) {
            axisCount = white;
            axisRow = y;
        }
        if (redHere > 100)
            redRows.append(y);
        red += redHere;
    }
    // One line, spread over two rows at most by the smoothing.
    ASSERT_GE(redRows.size(), 1);
    ASSERT_LE(redRows.size(), 2);
    EXPECT_LE(redRows.back() - redRows.front(), 1);
    EXPECT_GT(axisCount, 200);
    // Rows are numbered downwards, so "above" means a smaller number, here by more than 20 rows.
    EXPECT_LT(redRows.back(), axisRow - 20);
    // Two full rows of 320 pixels make 640, under the limit of 660: there is room for a line
    // spread over two rows, but not for a second curve.
    EXPECT_LT(red, 2 * 330);
}

TEST(CliRender, SpaceCurveToEveryFormat)
{
    QTemporaryDir dir;
    const QString list = writeList(dir);
    for (const char* name : {"espace.png", "espace.svg", "espace.pdf"}) {
        const QString out = dir.filePath(QString::fromLatin1(name));
        const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--list"), list,
                              QStringLiteral("--record"), QStringLiteral("2"), QStringLiteral("-o"),
                              out});
        EXPECT_EQ(r.exitCode, 0) << name << r.err.toStdString();
        // The size shows that something was written; the vector formats are not read back.
        EXPECT_GT(QFileInfo(out).size(), 500) << name;
    }
    // No --size was given, so this is also the check of the default size.
    EXPECT_EQ(QImage(dir.filePath(QStringLiteral("espace.png"))).size(), QSize(1280, 960));
}

TEST(CliRender, RefusalsLeaveNoPictureAndExit2)
{
    QTemporaryDir dir;
    const QString list = writeList(dir);
    const QString out = dir.filePath(QStringLiteral("refus.png"));
    const QString missing = dir.filePath(QStringLiteral("absente.lsu"));
    const QStringList base{QStringLiteral("render"), QStringLiteral("-o"), out};
    // Each entry adds one refused set of options to a common start, apart from the two that need
    // another output name or none at all.
    const QList<QStringList> refused{
        base + QStringList{"--list", list, "--record", "3", "--plane"}, // unbalanced formula
        base + QStringList{"--list", list, "--record", "9", "--plane"}, // no such record
        base + QStringList{"--list", list, "--record", "1"},            // y = f(x) in space
        base + QStringList{"--list", missing, "--record", "1"},
        base + QStringList{"--list", list, "--record", "1", "--size", "12x"},
        base + QStringList{"--list", list, "--params", missing},
        {QStringLiteral("render"), "--list", list, "--record", "1", "-o",
         dir.filePath(QStringLiteral("image.bmp"))},
        {QStringLiteral("render"), "--list", list},
        base + QStringList{"--list", list, "--record", "1", "--plane=1"}, // a switch
        base + QStringList{"--list", list, "--record", "1", "--couleur", "2"},
        base + QStringList{"--record", "1", "--plane", "--list"},           // no value
    };
    for (const QStringList& args : refused) {
        const CliRun r = cli(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty()) << args.join(' ').toStdString();
    }
    // Hidden files are listed too, so a temporary file left behind by a refused drawing would also
    // fail the test.
    const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left, QStringList{QStringLiteral("Dessins.lsu")});
}

TEST(CliRender, OnlyARegularFileTakesThePicture)
{
    QTemporaryDir dir;
    const QString list = writeList(dir);
    const QString fifo = dir.filePath(QStringLiteral("tube.png"));
    // Opening a pipe for writing waits for a reader. A program that tried it here would hang until
    // cli kills it, and the exit code would be -1 instead of 2.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString toFifo = dir.filePath(QStringLiteral("lien-tube.svg"));
    ASSERT_TRUE(QFile::link(fifo, toFifo));
    const QString toNull = dir.filePath(QStringLiteral("nul.pdf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toNull));
    const QString folder = dir.filePath(QStringLiteral("dossier.png"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // All four names end in an accepted format, so the refusal comes from what the name leads to,
    // directly or through a link.
    for (const QString& out : {fifo, toFifo, toNull, folder}) {
        const CliRun r = cli({QStringLiteral("render"), "--list", list, "--record", "1",
                              "--plane", "-o", out});
        EXPECT_EQ(r.exitCode, 2) << out.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("n'est pas un fichier ordinaire")))
            << r.err.toStdString();
    }
    // The refused targets must still be what they were: a picture written elsewhere and renamed
    // onto them would have replaced them with a regular file.
    EXPECT_TRUE(QFileInfo(toNull).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(QFileInfo(fifo).isFile());

    // A link to a picture: the picture it names is replaced, the link stays.
    const QString real = dir.filePath(QStringLiteral("vraie.png"));
    // The temporary QFile creates an empty file and closes it at the end of the statement, which
    // gives the link an existing target.
    QFile(real).open(QIODevice::WriteOnly);
    const QString link = dir.filePath(QStringLiteral("lien.png"));
    ASSERT_TRUE(QFile::link(real, link));
    const CliRun r = cli({QStringLiteral("render"), "--list", list, "--record", "1", "--plane",
                          "--size", "64x48", "-o", link});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QImage(real).size(), QSize(64, 48));
}

// --- render --figure -------------------------------------------------------

namespace {

// A figure of the space mode naming the list Dessins.lsu: the circle of
// record 2 (traced red, with the settings of its row) and one green label,
// then a row naming record 9, which the list does not hold.
QByteArray figureText(bool withMissingRow)
{
    QByteArray row;
    for (int k = 1; k <= 32; ++k) {
        if (k == 1)
            row += "2";
        else if (k == 2)
            row += "255"; // CouleurTrace
        else if (k == 9)
            row += "0";
        else if (k == 10)
            row += "6.283184";
        else if (k == 11)
            row += "0.0628318";
        else if (k == 14)
            row += "0.1";
        else if (k == 16)
            row += "1";
        else if (k >= 24 && k <= 26)
            row += "10";
        else if (k != 32)
            row += "0";
        row += "\r\n";
    }
    QByteArray missing = row;
    // The row begins with its record number, so replacing the first byte changes that alone. This
    // holds while the number has one digit.
    missing.replace(0, 1, "9");
    const int rows = withMissingRow ? 2 : 1;
    // The number of rows announced in the fifth line has to agree with the rows appended after it,
    // since the label follows directly.
    QByteArray t = "False\r\nDessins.lsu\r\n-10 10 -10 10 -10 10\r\n30 0 0 0.1 -30 0 0 0\r\n"
                   + QByteArray::number(rows) + " 1 0 1\r\n0 0 15000 11000\r\n" + row;
    if (withMissingRow)
        t += missing;
    // Colours are numbers with red in the low byte: 255 is pure red, and 65280 = 255 * 256 is pure
    // green.
    t += "Arial\r\n20\r\nTrue\r\nFalse\r\nFalse\r\n65280\r\nUn cercle\r\n600\r\n600\r\n";
    return t;
}

} // namespace

TEST(CliRender, FigureDrawsItsCurvesAndLabelsWithItsListBesideIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Espace_courbes")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Espace_fig")));
    // The figure names its list without a directory. The list lies in Espace_courbes and the
    // figure in Espace_fig, so the program has to look in the neighbouring directory.
    ASSERT_TRUE(QFile::rename(writeList(dir), dir.filePath(QStringLiteral("Espace_courbes/Dessins.lsu"))));
    for (const bool missing : {false, true}) {
        const QString fig = dir.filePath(QStringLiteral("Espace_fig/cercle.fig"));
        QFile f(fig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(figureText(missing));
        // f is still alive when the program starts, so it is closed here; otherwise part of the
        // text could still be in its buffer.
        f.close();
        const QString out = dir.filePath(QStringLiteral("figure.png"));
        const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--figure"), fig,
                              QStringLiteral("--size"), QStringLiteral("640x480"),
                              QStringLiteral("-o"), out});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // A row whose record is missing gives a warning naming the row, not a refusal: the exit
        // code stays 0 and the pixel checks below hold for both passes.
        EXPECT_EQ(r.err.contains(QLatin1String("rang 2")), missing) << r.err.toStdString();
        const QImage img(out);
        ASSERT_EQ(img.size(), QSize(640, 480));
        int red = 0, green = 0, greenTopLeft = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                const bool isRed = qRed(p) > 90 && qGreen(p) < 60 && qBlue(p) < 60;
                const bool isGreen = qGreen(p) > 150 && qRed(p) < 80 && qBlue(p) < 80;
                red += isRed;
                green += isGreen;
                // The left half and the top quarter of the 640 by 480 picture. The equality below
                // then proves that no green pixel lies elsewhere.
                greenTopLeft += isGreen && x < 320 && y < 120;
            }
        EXPECT_GT(red, 150); // the helix, seen from the eye on the x axis
        EXPECT_GT(greenTopLeft, 50);  // the label near the top left corner
        EXPECT_EQ(green, greenTopLeft);
    }
}

// Figures as the earlier program wrote them (booleans as True/False in the
// rows, decimal commas, blanks around the values) are drawn: each its curve
// in the row's red and its labels in their colours.
TEST(CliRender, FiguresOfTheEarlierProgramAreDrawn)
{
    QTemporaryDir dir;
    struct Case {
        const char* figure;
        QString list;
        QRgb labelColour; // of a label of the figure
    } cases[] = {
        {"ancienne_plan.fig", QStringLiteral(KAL_TEST_DATA "/trois_fiches.lsu"), qRgb(0, 0, 255)},
        {"ancienne_espace.fig", writeList(dir), qRgb(255, 255, 0)},
    };
    for (const Case& c : cases) {
        const QString out = dir.filePath(QStringLiteral("ancienne.png"));
        const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--figure"),
                              QStringLiteral(KAL_TEST_DATA "/figures/") + QLatin1String(c.figure),
                              QStringLiteral("--list"), c.list, QStringLiteral("--size"),
                              QStringLiteral("640x480"), QStringLiteral("-o"), out});
        ASSERT_EQ(r.exitCode, 0) << c.figure << ": " << r.err.toStdString();
        const QImage img(out);
        ASSERT_EQ(img.size(), QSize(640, 480)) << c.figure;
        int red = 0, label = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QRgb p = img.pixel(x, y);
                red += qRed(p) > 90 && qGreen(p) < 60 && qBlue(p) < 60;
                label += p == c.labelColour;
            }
        EXPECT_GT(red, 60) << c.figure; // the sine, the helix seen from the x axis
        EXPECT_GT(label, 20) << c.figure;
    }
}

TEST(CliRender, ADamagedFigureIsRefusedNamingItsLine)
{
    QTemporaryDir dir;
    const QString fig = dir.filePath(QStringLiteral("abimee.fig"));
    QFile f(fig);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The third line holds a word where a number is expected, and the message must give that line,
    // counted from 1.
    f.write("False\r\nDessins.lsu\r\n-10 10 -10 dix -10 10\r\n");
    f.close();
    const QString out = dir.filePath(QStringLiteral("x.png"));
    const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--figure"), fig,
                          QStringLiteral("-o"), out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("ligne 3"))) << r.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST(CliRender, LoopOrderAndMoireChooseTheFamiliesOfASurface)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Surface.lsu"));
    const QString mem = dir.filePath(QStringLiteral("mem.log"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordBytes(2, "x=5COS(A)COS(T)][y=5COS(A)SIN(T)][z=5SIN(A)"));
        QFile m(mem);
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        // a and t over [0, 2 pi] in 12 steps: a sparse lattice, each family visible.
        m.write("-10,10,-10,10,-10,10\n0,6.283184,0.5235987,0,6.283184,0.5235987\n"
                "200,50,50,10,10,5\n0.1,-10,-10,-5,0,0,1,0\n0,0,0,0,0,0,0,0,0\n0,0,#FALSE#\n");
    }
    struct Counts {
        int red = 0, green = 0, other = 0;
        QImage img;
    };
    // Draws the surface with the extra options and sorts its pixels by colour. Every call writes
    // the same file, so the picture is loaded into c.img before the next call replaces it.
    const auto draw = [&](const QStringList& extra) {
        Counts c;
        const QString out = dir.filePath(QStringLiteral("s.png"));
        const CliRun r = cli(QStringList{QStringLiteral("render"), "--list", list, "--record", "1",
                                         "--params", mem, "--size", "400x300", "-o", out}
                             + extra);
        EXPECT_EQ(r.exitCode, 0) << extra.join(' ').toStdString() << r.err.toStdString();
        // One common format makes the pictures comparable with == and drops any transparency.
        c.img = QImage(out).convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < c.img.height(); ++y)
            for (int x = 0; x < c.img.width(); ++x) {
                const QRgb p = c.img.pixel(x, y);
                const int r = qRed(p), g = qGreen(p), b = qBlue(p);
                // The axes and other greys have nearly equal channels and fall in no count: (200,
                // 200, 200) has a spread of 0, while (200, 190, 50) has 150 and counts as other.
                if (r >= 60 && g < 40 && b < 40)
                    ++c.red;
                else if (g >= 60 && r < 40 && b < 40)
                    ++c.green;
                else if (std::max({r, g, b}) - std::min({r, g, b}) > 60)
                    ++c.other;
            }
        return c;
    };
    const Counts inT = draw({}), inA = draw({"--ordre", "1"}), both = draw({"--ordre", "2"}),
                 twoColours = draw({"--ordre", "3"}), moire = draw({"--ordre", "2", "--moirure"});
    EXPECT_EQ(inT.img, draw({"--ordre", "0"}).img); // 0 is the default
    // Meridians and parallels are different pictures; both families draw more.
    EXPECT_NE(inT.img, inA.img);
    EXPECT_GT(inT.red, 300);
    EXPECT_GT(inA.red, 300);
    // A tenth more than the larger family, not the sum of the two, because pixels where the curves
    // cross are counted once. With 1000 and 900 red pixels, more than 1100 are needed.
    EXPECT_GT(both.red, std::max(inT.red, inA.red) * 11 / 10);
    EXPECT_EQ(both.green, 0);
    // Order 3: the curves in a in red, then the curves in t in green.
    EXPECT_GT(twoColours.red, inA.red / 2);
    // Half of the single family is enough: the two colours share the crossings, where a pixel can
    // belong to one count at most.
    EXPECT_GT(twoColours.green, inT.red / 2);
    // Moire: a colour for each curve, so most of the lattice is neither red nor green.
    EXPECT_GT(moire.other, both.red / 2);

    // The accepted orders are 0 to 3. These values lie just outside on each side, or are not whole
    // numbers, and the message must name the option.
    for (const char* bad : {"4", "-1", "x", "1.5"}) {
        const QString out = dir.filePath(QStringLiteral("refus.png"));
        const CliRun r = cli({QStringLiteral("render"), "--list", list, "--record", "1", "--ordre",
                              bad, "-o", out});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_TRUE(r.err.contains(QStringLiteral("ordre"))) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

// --- the files the picture replaces and leaves ------------------------------

namespace {

// The program's temporary files in dir.
QStringList temporariesIn(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QStringLiteral(".kalimbre-"));
}

} // namespace

TEST(CliRender, AWriteProtectedPictureIsNotReplaced)
{
    KALTEST_AS_NORMAL_USER();
    QTemporaryDir dir;
    const QString list = writeList(dir);
    const QString out = dir.filePath(QStringLiteral("ro.png"));
    {
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("l'image du jour");
    }
    ASSERT_TRUE(QFile::setPermissions(out, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const CliRun r = cli({QStringLiteral("render"), "--list", list, "--record", "1", "--plane",
                          "--size", "64x48", "-o", out});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.err, QStringLiteral("kalimbre-cli : Le fichier %1 est protégé en écriture : il n'a "
                                    "pas été remplacé.\n")
                         .arg(QDir::toNativeSeparators(out)));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "l'image du jour");
    EXPECT_EQ(temporariesIn(dir.path()), QStringList{});
}

TEST(CliRender, ASignalLeavesNoPartOfThePictureAndTheNextRunClearsLeftovers)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Surface.lsu"));
    const QString mem = dir.filePath(QStringLiteral("mem.log"));
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(recordBytes(2, "x=5COS(A)COS(T)][y=5COS(A)SIN(T)][z=5SIN(A)"));
        QFile m(mem);
        ASSERT_TRUE(m.open(QIODevice::WriteOnly));
        // A lattice so fine that the drawing lasts far longer than the test.
        m.write("-10,10,-10,10,-10,10\n0,6.283184,0.0005,0,6.283184,0.0005\n"
                "200,50,50,10,10,5\n0.1,-10,-10,-5,0,0,1,0\n0,0,0,0,0,0,0,0,0\n0,0,#FALSE#\n");
    }
    const QString out = dir.filePath(QStringLiteral("s.png"));
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        QProcess p;
        p.start(QStringLiteral(KAL_CLI), {QStringLiteral("render"), "--list", list, "--record", "1",
                                          "--params", mem, "-o", out});
        ASSERT_TRUE(p.waitForStarted());
        // Its temporary picture appears once the drawing has begun.
        for (int i = 0; i < 400 && temporariesIn(dir.path()).isEmpty(); ++i)
            QThread::msleep(25);
        ASSERT_EQ(temporariesIn(dir.path()).size(), 1) << sig;
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(30000)) << sig;
        EXPECT_EQ(p.exitStatus(), QProcess::CrashExit) << sig;
        EXPECT_EQ(temporariesIn(dir.path()), QStringList{}) << sig;
        EXPECT_FALSE(QFileInfo::exists(out));
    }

    // What a kill -9 (or a power cut) leaves is removed by the next run that
    // writes there, when its process is gone; a running process's file, and
    // the user's files whatever their names, stay.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString gone = QString::number(ended);
    const QString alive = QString::number(::getpid());
    const QStringList left = {".kalimbre-" + gone + "-Ab12Cd34-s.png.tmp",
                              ".kalimbre-" + gone + "-Ab12Cd35-autre.svg.tmp"};
    const QStringList kept = {".kalimbre-" + alive + "-Ab12Cd34-s.png.tmp", "s.png.ancien",
                              ".s.png.kaltmp-Ab12Cd", "LIBI.lcs"};
    for (const QString& n : left + kept) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    const QString list2 = writeList(dir);
    const CliRun r = cli({QStringLiteral("render"), "--list", list2, "--record", "1", "--plane",
                          "--size", "64x48", "-o", out});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(out).isFile());
    for (const QString& n : left)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(n))) << n.toStdString();
    for (const QString& n : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(n))) << n.toStdString();
}

// --- labels on every picture format ----------------------------------------

namespace {

struct LabelCase {
    const char* font;
    bool bold, italic, underline;
    const char* text; // UTF-8, as typed
    const char* shown; // what the picture holds as text
};

const LabelCase LabelCases[] = {
    {"Symbol", false, false, false, "abgdp = 2pr", "αβγδπ = 2πρ"},
    {"Arial", false, false, false, "€ ≤ ÉÀÇ", "€ ≤ ÉÀÇ"},
    {"Arial", true, true, true, "€ ≤ ÉÀÇ", "€ ≤ ÉÀÇ"},
    {"Courier New", false, true, false, "Courier ≤ €", "Courier ≤ €"},
    {"Bookman Old Style", true, false, false, "Bookman Éè", "Bookman Éè"},
    {"Algerian", false, false, true, "algérien à", "ALGÉRIEN À"},
};

// A plane figure of no curve, white, without axes, holding one label.
QString labelFigure(const QTemporaryDir& dir, const LabelCase& c)
{
    QDir(dir.path()).mkpath(QStringLiteral("Plan_fig"));
    QDir(dir.path()).mkpath(QStringLiteral("Plan_courbes"));
    QFile list(dir.filePath(QStringLiteral("Plan_courbes/t.lsu")));
    list.open(QIODevice::WriteOnly);
    list.write(recordBytes(0, "y=f(x)=X"));
    const QString path = dir.filePath(QStringLiteral("Plan_fig/label.fig"));
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    const auto flag = [](bool b) { return QByteArray(b ? "True" : "False"); };
    f.write("True\r\nt.lsu\r\n-10 10 -10 10 -10 10\r\n10 10 5 0.1 -10 -10 -5 0\r\n0 1 1 0\r\n"
            "0 0 9000 7000\r\n" + QByteArray(c.font) + "\r\n24\r\n" + flag(c.bold) + "\r\n"
            + flag(c.italic) + "\r\n" + flag(c.underline) + "\r\n0\r\n" + c.text
            + "\r\n300\r\n300\r\n");
    return path;
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

int inkPixels(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 128;
    return n;
}

} // namespace

// Each font of the labels dialog, each style, Greek of the Symbol font and
// characters beyond Latin-1, rendered to PNG, SVG and PDF: the PNG shows the
// text (bold, italic and underline change its pixels), the SVG holds the
// text as UTF-8 with its family and style, the PDF gives the text back and
// embeds its fonts, and its page looks like the PNG.
TEST(CliRender, LabelsAreTheSameOnEveryPictureFormat)
{
    const bool havePoppler = !QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
                             && !QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty()
                             && !QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
    QTemporaryDir dir;
    std::vector<QImage> plain;
    for (const LabelCase& c : LabelCases) {
        SCOPED_TRACE(std::string(c.font) + " " + c.text);
        const QString fig = labelFigure(dir, c);
        const auto render = [&](const char* ext) {
            const QString out = dir.filePath(QStringLiteral("label.") + QLatin1String(ext));
            const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--figure"), fig,
                                  QStringLiteral("--size"), QStringLiteral("400x120"),
                                  QStringLiteral("-o"), out});
            EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
            return out;
        };
        const QImage png(render("png"));
        ASSERT_EQ(png.size(), QSize(400, 120));
        EXPECT_GT(inkPixels(png), 150);
        plain.push_back(png);

        QFile svgFile(render("svg"));
        ASSERT_TRUE(svgFile.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(svgFile.readAll());
        EXPECT_TRUE(svg.contains(QString::fromUtf8(c.shown))) << svg.toStdString();
        EXPECT_EQ(svg.contains(QLatin1String("font-weight=\"bold\"")),
                  c.bold || QByteArray(c.font) == "Algerian");
        EXPECT_EQ(svg.contains(QLatin1String("font-style=\"italic\"")), c.italic);
        EXPECT_EQ(svg.contains(QLatin1String("text-decoration=\"underline\"")), c.underline);
        EXPECT_TRUE(svg.contains(QLatin1String("font-family=\"")));
        EXPECT_FALSE(svg.contains(QLatin1String("Symbol")));

        if (!havePoppler)
            continue;
        const QString pdf = render("pdf");
        const QString text = run(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << text.toStdString();
        const QString fonts = run(QStringLiteral("pdffonts"), {pdf});
        EXPECT_TRUE(fonts.contains(QLatin1String("CID TrueType"))) << fonts.toStdString();
        for (const QString& line : fonts.split(QLatin1Char('\n')))
            if (line.contains(QLatin1String("CID TrueType")))
                EXPECT_TRUE(line.contains(QRegularExpression(QStringLiteral("yes\\s+yes\\s+yes"))))
                    << line.toStdString(); // embedded, a subset, with its map to the text
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"),
                                         QStringLiteral("-png"), QStringLiteral("-singlefile"), pdf,
                                         dir.filePath(QStringLiteral("page"))});
        const QImage page(dir.filePath(QStringLiteral("page.png")));
        ASSERT_FALSE(page.isNull());
        // The page at 72 dpi is the picture at three quarters of its size:
        // about as much ink as the PNG scaled so.
        const double ratio = inkPixels(page) / (inkPixels(png) * 0.5625);
        EXPECT_GT(ratio, 0.6);
        EXPECT_LT(ratio, 1.6);
    }
    // Bold, italic and underline change the pixels of the same text.
    EXPECT_NE(plain[1], plain[2]);
    EXPECT_GT(inkPixels(plain[2]), inkPixels(plain[1]));
}

// --- files reached through symbolic links, long formulas ---------------------

TEST(CliFiles, ASymbolicLinkLoopOrALinkToNothingIsNamedNotCalledMissing)
{
    QTemporaryDir dir;
    const QString list = writeList(dir);
    const QString a = dir.filePath(QStringLiteral("a.lsu")), b = dir.filePath(QStringLiteral("b.lsu"));
    const QString dangling = dir.filePath(QStringLiteral("perdue.lsu"));
    ASSERT_EQ(::symlink("b.lsu", QFile::encodeName(a).constData()), 0);
    ASSERT_EQ(::symlink("a.lsu", QFile::encodeName(b).constData()), 0);
    ASSERT_EQ(::symlink("ailleurs.lsu", QFile::encodeName(dangling).constData()), 0);
    const QString out = dir.filePath(QStringLiteral("x.png"));
    const QString loop = QStringLiteral("c'est une boucle de liens symboliques : %1 → %2 → %1")
                             .arg(a, b);
    const QString nowhere = QStringLiteral("c'est un lien symbolique vers %1, qui n'existe pas")
                                .arg(dir.filePath(QStringLiteral("ailleurs.lsu")));
    const struct {
        const char* what;
        QStringList args;
        QString said;
    } cases[] = {
        {"list of a loop", {QStringLiteral("list"), a}, loop},
        {"render of a loop", {QStringLiteral("render"), "--list", a, "--record", "1", "-o", out},
         loop},
        {"parameters in a loop",
         {QStringLiteral("render"), "--list", list, "--record", "1", "--params", a, "-o", out},
         loop},
        {"figure in a loop", {QStringLiteral("render"), "--figure", a, "-o", out}, loop},
        {"list through a link to nothing", {QStringLiteral("list"), dangling}, nowhere},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.what;
        EXPECT_TRUE(r.err.contains(c.said)) << c.what << ": " << r.err.toStdString();
        EXPECT_FALSE(r.err.contains(QStringLiteral("introuvable"))) << c.what;
        EXPECT_FALSE(QFileInfo::exists(out)) << c.what;
    }
    // A file that is simply not there is still missing.
    const CliRun r = cli({QStringLiteral("list"), dir.filePath(QStringLiteral("rien.lsu"))});
    EXPECT_TRUE(r.err.contains(QStringLiteral("fichier introuvable"))) << r.err.toStdString();
}

TEST(CliEval, ARefusedLongFormulaIsQuotedAroundTheError)
{
    // 130 KB: quoted by its beginning, on one short line.
    const QString huge = QStringLiteral("X+").repeated(65000) + QLatin1Char('1');
    const CliRun r = cli({QStringLiteral("eval"), huge});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_LT(r.err.size(), 600) << r.err.left(600).toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("X+X+X+…"))) << r.err.toStdString();

    // An error deep in a long formula: the caret stands under it.
    QString deep = QStringLiteral("X+").repeated(1000) + QStringLiteral("Q+")
                   + QStringLiteral("X+").repeated(400) + QLatin1Char('1');
    const CliRun d = cli({QStringLiteral("eval"), QStringLiteral("  ") + deep});
    EXPECT_EQ(d.exitCode, 2);
    EXPECT_TRUE(d.err.contains(QStringLiteral("position 2003"))) << d.err.toStdString();
    const QStringList lines = d.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << d.err.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  …"))) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…"))) << lines[1].toStdString();
    EXPECT_LE(lines[1].size(), 2 + 82);
    const qsizetype caret = lines[2].indexOf(QLatin1Char('^'));
    ASSERT_GT(caret, 0);
    EXPECT_EQ(lines[2].trimmed(), QStringLiteral("^"));
    EXPECT_EQ(lines[1].mid(caret, 1), QStringLiteral("Q")) << lines[1].toStdString();
}
