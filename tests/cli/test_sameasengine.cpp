// The pictures of `kalimbre-cli render` are exactly those the engine draws in
// the program: the tool's own way of starting (the font database read on a
// thread of its own, the list read without a lock, its PNG coder) changes no
// pixel. Text shows such a change first: the graduations, the names of the
// axes, and labels in several fonts, sizes and styles.

#include "definitions/definitionlist.h"
#include "platform/paintersurface.h"
#include "platform/quiethost.h"
#include "plot/figure.h"
#include "plot/openlist.h"
#include "plot/paramfile.h"
#include "plot/plotstate.h"
#include "plot/render.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Lays out one list record of fixed length, 302 bytes: the code in two bytes, low byte first, then
// the text padded with spaces. The text is cut at 300, so the padding count can't go negative. "y
// = f(x)=SIN(3*X)*X" is 19 characters: 2 + 19 = 21 bytes, then 281 spaces.
QByteArray recordBytes(std::int16_t code, const QByteArray& cp1252)
{
    QByteArray b;
    b.append(char(code & 0xff));
    b.append(char((code >> 8) & 0xff));
    b.append(cp1252.left(300));
    b.append(QByteArray(302 - b.size(), ' '));
    return b;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // A short or failed write gives a count other than the size, hence false. The file closes when
    // f goes out of scope, so the bytes have left Qt's buffer before another process opens it.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A figure of the space mode on the list Dessins.lsu: the helix of record 2
// in red, and labels in the fonts a figure may name.
QByteArray figureWithLabels()
{
    // Values are found by their place: each k ends its line even when it has no value, as k = 32
    // does, so the labels start at a fixed line.
    QByteArray row;
    for (int k = 1; k <= 32; ++k) {
        if (k == 1)
            row += "2";
        else if (k == 2)
            row += "255";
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
    QByteArray t = "False\r\nDessins.lsu\r\n-10 10 -10 10 -10 10\r\n30 0 0 0.1 -30 0 0 0\r\n"
                   "1 4 0 1\r\n0 0 15000 11000\r\n"
                   + row;
    // A hex escape takes in every hex digit after it. "\xe9t" works because t is not one; a letter
    // from a to f there would need the literal split.
    t += "Arial\r\n20\r\nTrue\r\nFalse\r\nFalse\r\n65280\r\nUn cercle, \xe9t\xe9\r\n600\r\n600\r\n";
    t += "Times New Roman\r\n14\r\nFalse\r\nTrue\r\nFalse\r\n16776960\r\nx\xb2 + y\xb2 = 25\r\n"
         "600\r\n2000\r\n";
    t += "Courier New\r\n9\r\nFalse\r\nFalse\r\nTrue\r\n16777215\r\nT = 0..2 pi\r\n600\r\n3500\r\n";
    t += "Symbol\r\n12\r\nFalse\r\nFalse\r\nFalse\r\n65535\r\nabg\r\n600\r\n5000\r\n";
    return t;
}

// The parameters file: frame, loops, counts, eye and flags with the axes
// and their graduations shown.
const QByteArray Params = "-10,10,-10,10,-10,10\r\n-5,5,0.05,-5,5,0.05\r\n"
                          "400,20,20,20,15,12\r\n0.1,-20,-15,-12,0,0,1,0\r\n"
                          "0,0,0,0,0,0,1,0,0\r\n0,0,#FALSE#\r\n";

// What the tool does, in this process: the same state, list and drawing,
// into the image a PNG export paints.
std::optional<QImage> engineDrawing(const QString& list, const QString& params, bool plane,
                                    const std::vector<std::int32_t>& records,
                                    const QByteArray& figureText, QSize size)
{
    // A non-empty figureText decides everything: params, plane and records are then left unused.
    // Otherwise the parameters file fills the state. Any failure gives nullopt.
    kal::PlotState state;
    std::optional<kal::Figure> figure;
    QString err;
    if (!figureText.isEmpty()) {
        figure = kal::figureFromText(figureText, &err);
        if (!figure)
            return std::nullopt;
    } else if (!kal::readParameters(state, params)) {
        return std::nullopt;
    }
    // Set after the parameters are read, so these values win over whatever the file gave.
    state.OrdreBoucles = 0;
    state.Moirure = false;
    // The figure's own mode comes before the argument; the two flags are always set as opposites.
    const bool inPlane = figure ? figure->settings.ModePlan : plane;
    state.ModePlan = inPlane;
    state.ModeEspace = !inPlane;
    if (figure)
        state.FondBlanc = figure->settings.FondBlanc;
    state.defaultColours();
    kal::DefinitionList listFile;
    if (!kal::ouvreliste(state, listFile, list, &err))
        return std::nullopt;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre x 0.0254 = 96 dots per inch. Without it a QImage takes its resolution
    // from the screen, and text sized in points could change from one machine to another.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::black);
    {
        // The block ends the surface and its host before the image is read below.
        kal::PainterSurface surface(&image);
        kal::QuietHost host(&state, false);
        const bool drawn = figure ? kal::drawFigure(state, host, listFile, surface, *figure,
                                                       nullptr, &err)
                                  : kal::drawAll(state, host, listFile, surface, records, &err);
        if (!drawn)
            return std::nullopt;
        surface.finish();
    }
    // The same format as the tool's picture gets, so that pixel() compares colours alone, with the
    // alpha always 255.
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(RenderedPicture, IsThePictureTheEngineDrawsInTheProgram)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("Dessins.lsu"));
    const QString params = dir.filePath(QStringLiteral("mem.log"));
    const QString figure = dir.filePath(QStringLiteral("labels.fig"));
    // Records are numbered from 1 in the order written here: 1 is the plane curve, 2 the helix, 3
    // the surface.
    ASSERT_TRUE(writeFile(list, recordBytes(0, "y = f(x)=SIN(3*X)*X")
                                    + recordBytes(1, "x=f1(t)=5COS(T)][y=f2(t)=5SIN(T)][z=f3(t)=T")
                                    + recordBytes(2, "x=f1(a,t)=A][y=f2(a,t)=T][z=f3(a,t)=A*T/5")));
    ASSERT_TRUE(writeFile(params, Params));
    ASSERT_TRUE(writeFile(figure, figureWithLabels()));

    struct Case {
        const char* name;
        bool plane;
        std::vector<std::int32_t> records;
        bool withFigure;
        QSize size;
    };
    // Each case has another size than the one before. They share one output file, so a picture
    // left from the previous case would fail the size check.
    const Case cases[] = {
        {"plane curve, graduated axes", true, {1}, false, QSize(1280, 960)},
        {"plane curve, small and odd", true, {1}, false, QSize(333, 201)},
        {"space curve and surface", false, {2, 3}, false, QSize(1280, 960)},
        {"figure with labels", false, {}, true, QSize(1024, 768)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = dir.filePath(QStringLiteral("cli.png"));
        // These arguments must choose what engineDrawing chooses: a figure goes without --params,
        // --record or --plane, since it brings its own settings.
        QStringList args{QStringLiteral("render"), QStringLiteral("--size"),
                         QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()),
                         QStringLiteral("-o"), out};
        if (c.withFigure) {
            args << QStringLiteral("--figure") << figure << QStringLiteral("--list") << list;
        } else {
            args << QStringLiteral("--list") << list << QStringLiteral("--params") << params;
            for (const std::int32_t n : c.records)
                args << QStringLiteral("--record") << QString::number(n);
            if (c.plane)
                args << QStringLiteral("--plane");
        }
        QProcess p;
        p.start(QStringLiteral(KAL_CLI), args);
        // False after a minute, or if the tool never started; the exit code has a meaning only
        // once it has finished.
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

        // An unreadable file gives a null image, whose 0 x 0 size stops the test before any pixel
        // is read.
        const QImage fromTool = QImage(out).convertToFormat(QImage::Format_RGB32);
        const auto fromEngine = engineDrawing(list, params, c.plane, c.records,
                                              c.withFigure ? figureWithLabels() : QByteArray(),
                                              c.size);
        ASSERT_TRUE(fromEngine);
        ASSERT_EQ(fromTool.size(), fromEngine->size());
        int differ = 0, lit = 0;
        for (int y = 0; y < fromTool.height(); ++y)
            for (int x = 0; x < fromTool.width(); ++x) {
                differ += fromTool.pixel(x, y) != fromEngine->pixel(x, y);
                // The mask drops the alpha: black reads as 0xFF000000, which would otherwise count
                // as lit.
                lit += (fromEngine->pixel(x, y) & 0xFFFFFF) != 0;
            }
        EXPECT_EQ(differ, 0);
        // Two black pictures would also agree everywhere. In the smallest case, 333 x 201 = 66933
        // pixels, 2000 is about 3 %.
        EXPECT_GT(lit, 2000); // something was drawn, text included
    }
}
