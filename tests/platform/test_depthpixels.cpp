// Pictures in depth drawn on one thread and on several: the same pixels.

#include "formula/formula.h"
#include "platform/paintersurface.h"
#include "platform/quiethost.h"
#include "plot/axes.h"
#include "plot/depth.h"
#include "plot/frame.h"
#include "plot/plotters.h"
#include "plot/pointcache.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

using namespace kal;

namespace {

struct Case {
    const char *x, *y, *z;
    int n;       // n x n points
    int order;   // the families traced (OrdreBoucles)
    SurfaceRendering rendering;
    bool smooth; // antialiased: the faces' outlines looked for
};

// The picture of surface k, axes included, from a viewpoint off the axes,
// its scene drawn on `threads` threads.
QImage depthPicture(const Case& k, int threads)
{
    QImage img(480, 360, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::black);
    PainterSurface painter(&img);
    painter.setAntialiasing(k.smooth);
    QuietHost host(nullptr, false);
    PlotState st;
    st.setSpaceMode(true);
    st.Support = &painter;
    st.Rendering = k.rendering;
    st.OrdreBoucles = std::uint8_t(k.order);
    st.Amin = 0, st.Amax = k.n - 1, st.PasA = 1;
    st.Tmin = 0, st.Tmax = k.n - 1, st.PasT = 1;
    st.Xviseur = 9, st.Yviseur = 13, st.Zviseur = 8;
    st.Xdirection = -9, st.Ydirection = -13, st.Zdirection = -8;
    reperevue(st);
    controlfenetre(st, host, painter.windowSize());
    DepthScene scene;
    scene.setThreads(threads);
    st.Scene = &scene;
    withDepth(st, painter, [&](Surface& s) {
        repere(st, host, s);
        CapturedTrace points;
        st.CodeCourbe = 2;
        st.CouleurCourante = st.CouleurTrace;
        TraceContext c(st, host, s);
        c.f.f1 = *Formula::compile(QString::fromLatin1(k.x), 2);
        c.f.f2 = *Formula::compile(QString::fromLatin1(k.y), 2);
        c.f.f3 = *Formula::compile(QString::fromLatin1(k.z), 2);
        c.capture = &points;
        surfaceat(c);
        points.finish(st, c.expectedPoints);
        scene.add(points);
    });
    painter.flush();
    return img;
}

} // namespace

TEST(DepthPixels, ManyThreadsPaintTheSamePixelsAsOne)
{
    // Large enough to be shared out among the threads; the larger ones are
    // drawn without keeping their points projected. A saddle that folds
    // over itself seen from the side, a wave, a torus that closes on itself.
    const Case cases[] = {
        {"A/15-5", "T/15-5", "(A/15-5)*(T/15-5)/3", 150, 0, SurfaceRendering::HiddenLines, true},
        {"A/15-5", "T/15-5", "(A/15-5)*(T/15-5)/3", 150, 3, SurfaceRendering::Shaded, true},
        {"A/60-5", "T/60-5", "3*SIN(A/60)*COS(T/45)", 600, 2, SurfaceRendering::Shaded, false},
        {"(6+2*COS(T/80))*COS(A/80)", "(6+2*COS(T/80))*SIN(A/80)", "2*SIN(T/80)", 503, 2,
         SurfaceRendering::HiddenLines, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.z << " " << k.n << " order " << k.order);
        const QImage one = depthPicture(k, 1);
        // Something of the surface is drawn.
        int lit = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                lit += one.pixel(x, y) != 0xff000000u;
        EXPECT_GT(lit, 5000);
        for (int threads : {2, 5}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(depthPicture(k, threads) == one);
        }
    }
}
