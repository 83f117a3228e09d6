// The viewpoints of a full turn frame by frame, and the turn drawn from the
// points the rotation cache keeps.

#include "platform/paintersurface.h"
#include "platform/quiethost.h"
#include "plot/openlist.h"
#include "plot/pointcache.h"
#include "plot/render.h"
#include "plot/turn.h"

#include "definitions/definitionlist.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <cmath>

using namespace kal;

namespace {

TEST(Turn, NamesOfTheTurns)
{
    const struct {
        const char* name;
        TurnAxis axis;
        int sens;
    } cases[] = {{"oz+", TurnAxis::Oz, 1},  {"OZ-", TurnAxis::Oz, -1},
                 {"oy+", TurnAxis::Oy, 1},  {"oy-", TurnAxis::Oy, -1},
                 {"ox+", TurnAxis::Ox, 1},  {"ox-", TurnAxis::Ox, -1},
                 {"vision+", TurnAxis::Vision, 1}, {" Vision- ", TurnAxis::Vision, -1}};
    for (const auto& c : cases) {
        const auto t = turnFromName(QLatin1String(c.name));
        ASSERT_TRUE(t) << c.name;
        EXPECT_EQ(t->axis, c.axis);
        EXPECT_EQ(t->sens, c.sens);
        EXPECT_EQ(t->steps, 72);
        EXPECT_EQ(turnName(*t), QString::fromLatin1(c.name).trimmed().toLower());
    }
    for (const char* bad : {"", "oz", "oz+-", "vision", "ow+"})
        EXPECT_FALSE(turnFromName(QLatin1String(bad))) << bad;
}

struct AxisCase {
    const char* name;
    double x, y;
    float z;
};

class TurnAxisTest : public ::testing::TestWithParam<AxisCase> {};

// The turn passes 5 degrees a frame from the start viewpoint, looking at the
// origin, ends on the start viewpoint exactly, and gives back the
// viewpoint, the direction and the roll it found.
TEST_P(TurnAxisTest, FramesStepFiveDegreesFromTheStartToTheEnd)
{
    const AxisCase& c = GetParam();
    PlotState s;
    s.Xviseur = c.x;
    s.Yviseur = c.y;
    s.Zviseur = c.z;
    s.Xdirection = 1; // not looking at the origin
    s.Ydirection = 2;
    s.Zdirection = 3;
    s.Rotadir = 0.25;
    const TurnPlan plan = *turnFromName(QLatin1String(c.name));
    const double u0 = plan.axis == TurnAxis::Ox ? c.y : c.x;
    const double v0 = plan.axis == TurnAxis::Oz ? c.y : c.z;
    const double r = std::hypot(u0, v0), a0 = std::atan2(v0, u0);
    {
        TurnViews views(s, plan);
        for (int k = 0; k < plan.frameCount(); ++k) {
            views.place(k);
            const double u = plan.axis == TurnAxis::Ox ? s.Yviseur : s.Xviseur;
            const double v = plan.axis == TurnAxis::Oz ? s.Yviseur : double(s.Zviseur);
            // (the last one is the start viewpoint, checked below: 72 steps of
            // ProgramPi / 36 are not quite a turn)
            const double a = a0 + plan.sens * k * ProgramPi / 36;
            if (k < plan.steps) {
                EXPECT_NEAR(u, r * std::cos(a), 1e-5) << k;
                EXPECT_NEAR(v, r * std::sin(a), 1e-5) << k;
            }
            EXPECT_EQ(s.Xdirection, -s.Xviseur);
            EXPECT_EQ(s.Ydirection, -s.Yviseur);
            EXPECT_EQ(s.Zdirection, -double(s.Zviseur));
            EXPECT_EQ(s.Rotadir, 0.25);
        }
        // The last frame is the start viewpoint itself.
        EXPECT_EQ(s.Xviseur, c.x);
        EXPECT_EQ(s.Yviseur, c.y);
        EXPECT_EQ(s.Zviseur, c.z);
    }
    EXPECT_EQ(s.Xdirection, 1);
    EXPECT_EQ(s.Ydirection, 2);
    EXPECT_EQ(s.Zdirection, 3);
}

INSTANTIATE_TEST_SUITE_P(Axes, TurnAxisTest,
                         ::testing::Values(AxisCase{"oz+", 10, 10, 5}, AxisCase{"oz-", -10, 0, 5},
                                           AxisCase{"oy+", 3, 4, 5}, AxisCase{"ox-", 3, 4, 5},
                                           // On the axis: it stays there.
                                           AxisCase{"ox+", 7, 0, 0}));

TEST(Turn, TheRollStartsAndEndsWithoutRoll)
{
    PlotState s;
    s.Rotadir = 1;
    TurnPlan plan = *turnFromName(QStringLiteral("vision-"));
    plan.steps = 40;
    TurnViews views(s, plan);
    for (int k = 0; k < plan.frameCount(); ++k) {
        views.place(k);
        if (k == 0 || k == plan.steps)
            EXPECT_EQ(s.Rotadir, 0) << k;
        else
            EXPECT_NEAR(s.Rotadir, -k * 2 * ProgramPi / 40, 1e-12) << k;
        EXPECT_EQ(s.Xviseur, 10);
    }
    views.restore();
    EXPECT_EQ(s.Rotadir, 1);
}

// Records the frames drawn.
class Frames : public FrameSink {
public:
    explicit Frames(QSize size) : image(size, QImage::Format_ARGB32_Premultiplied)
    {
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        surface = std::make_unique<PainterSurface>(&image);
    }
    Surface& frameSurface() override { return *surface; }
    bool frameDone(int k, int count) override
    {
        surface->flush();
        frames.push_back(image.copy());
        counts.push_back(count);
        return k + 1 < stopAfter;
    }
    QImage image;
    std::unique_ptr<PainterSurface> surface;
    std::vector<QImage> frames;
    std::vector<int> counts;
    int stopAfter = 1000;
};

// Every frame of the turn, drawn from the kept points, is the picture a new
// trace draws from that viewpoint.
TEST(Turn, FramesAreThePicturesOfTheirViewpoints)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    PlotState s;
    QuietHost host(&s, false);
    DefinitionList definitions;
    ASSERT_TRUE(ouvreliste(s, definitions, dir.filePath(QStringLiteral("Tore.lsu"))));
    definitions.videfiche();
    definitions.record.code = 2;
    definitions.record.setText(QStringLiteral("x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                                        "[z=f3(a,t)=2SIN(T)"));
    ASSERT_TRUE(definitions.ecritfiche(1));
    ASSERT_TRUE(ouvreliste(s, definitions, definitions.path()));
    s.setSpaceMode(true);

    Frames sink(QSize(200, 150));
    PointCache cache;
    ASSERT_TRUE(drawAll(s, host, definitions, sink.frameSurface(), {1}, nullptr, &cache));
    EXPECT_FALSE(cache.empty());
    const double x0 = s.Xviseur, y0 = s.Yviseur;
    TurnPlan plan = *turnFromName(QStringLiteral("oz-"));
    plan.steps = 8;
    QString err;
    ASSERT_TRUE(drawTurn(s, host, definitions, cache, plan, sink, &err)) << err.toStdString();
    ASSERT_EQ(sink.frames.size(), 9u);
    EXPECT_EQ(sink.counts.front(), 9);
    EXPECT_EQ(s.Xviseur, x0);
    EXPECT_EQ(s.Yviseur, y0);

    // The same viewpoints, each picture traced anew.
    TurnViews views(s, plan);
    for (int k = 0; k < plan.frameCount(); ++k) {
        views.place(k);
        PlotState fresh = s;
        fresh.NbRangs = 0;
        QImage img(200, 150, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        {
            PainterSurface surface(&img);
            ASSERT_TRUE(drawAll(fresh, host, definitions, surface, {1}));
        }
        EXPECT_EQ(sink.frames[std::size_t(k)], img) << "frame " << k;
    }
    views.restore();

    // The sink stops the turn: the viewpoint is given back all the same.
    Frames stopping(QSize(200, 150));
    stopping.stopAfter = 3;
    EXPECT_FALSE(drawTurn(s, host, definitions, cache, plan, stopping, &err));
    EXPECT_EQ(stopping.frames.size(), 3u);
    EXPECT_TRUE(err.contains(QLatin1String("interrompue"))) << err.toStdString();
    EXPECT_EQ(s.Xviseur, x0);

    // Only in space.
    s.setSpaceMode(false);
    EXPECT_FALSE(drawTurn(s, host, definitions, cache, plan, stopping, &err));
}

} // namespace
