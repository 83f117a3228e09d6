// One rotation step of a picture drawn in depth, as the window takes it when
// the points of its surfaces are kept: a new eye position, clear, axes, the
// recorded points made into the scene with the axes, the faces and the
// pieces of the axes projected, sorted and drawn far to near into the
// off-screen image. For the torus of the example list
// (100 x 100 points) and a 100 x 200 family, with hidden lines and shaded,
// the lines without antialiasing as the window draws the steps of a turn;
// and a 1000 x 1000 family.

#include "formula/formula.h"
#include "platform/paintersurface.h"
#include "platform/quiethost.h"
#include "plot/axes.h"
#include "plot/batchingsurface.h"
#include "plot/depth.h"
#include "plot/frame.h"
#include "plot/plotters.h"
#include "plot/pointcache.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>

using namespace kal;

namespace {

Formula compile(const char* text)
{
    auto f = Formula::compile(QString::fromLatin1(text), 2);
    if (!f)
        std::abort();
    return *f;
}

struct Surface3 {
    const char *x, *y, *z;
    double amin, amax, stepA, tmin, tmax, stepT;
};

// The torus of the example list, with the default loops.
const Surface3 Torus{"(6+2*COS(T))*COS(A)", "(6+2*COS(T))*SIN(A)", "2*SIN(T)",
                    0, 6.283184, 0.0628318, 0, 6.283184, 0.0628318};
// 100 curves of 200 points.
const Surface3 Family{"A/10-5", "T/20-5", "3*SIN(A/10)*COS(T/20)", 0, 99, 1, 0, 199, 1};
// A large surface: 1000 curves of 1000 points.
const Surface3 Large{"A/100-5", "T/100-5", "3*SIN(A/100)*COS(T/100)", 0, 999, 1, 0, 999, 1};

void BM_RotationStepInDepth(benchmark::State& state, const Surface3& surf, SurfaceRendering rendering,
                            bool smooth)
{
    QImage img(1280, 960, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780); // 96 dpi: 15 twips per pixel
    img.setDotsPerMeterY(3780);
    PainterSurface painter(&img);
    // A turn in the window draws its steps without antialiasing.
    painter.setAntialiasing(smooth);
    BatchingSurface surface(painter);
    QuietHost host(nullptr, false);
    PlotState st;
    st.setSpaceMode(true);
    st.Support = &surface;
    st.Rendering = rendering;
    st.Amin = surf.amin, st.Amax = surf.amax, st.PasA = surf.stepA;
    st.Tmin = surf.tmin, st.Tmax = surf.tmax, st.PasT = surf.stepT;
    reperevue(st);
    controlfenetre(st, host, surface.windowSize());
    DepthScene scene;
    st.Scene = &scene;

    // The points recorded once, as the first trace of the row does (into
    // the scene: nothing is drawn).
    CapturedTrace points;
    {
        scene.setOpen(true);
        st.CodeCourbe = 2;
        st.CouleurCourante = st.CouleurTrace;
        TraceContext c(st, host, surface);
        c.f.f1 = compile(surf.x);
        c.f.f2 = compile(surf.y);
        c.f.f3 = compile(surf.z);
        c.capture = &points;
        surfaceat(c);
        points.finish(st, c.expectedPoints);
        scene.setOpen(false);
    }

    double angle = 0;
    std::size_t faces = 0;
    for (auto _ : state) {
        angle += 0.1;
        const double r = std::hypot(10.0, 10.0);
        st.Xviseur = r * std::cos(angle);
        st.Yviseur = r * std::sin(angle);
        st.Xdirection = -st.Xviseur;
        st.Ydirection = -st.Yviseur;
        reperevue(st);
        surface.setBackgroundColour(st.CouleurFond);
        surface.clear();
        // The axes go into the scene, behind the faces they pass behind.
        scene.clear();
        scene.setOpen(true);
        repere(st, host, surface);
        scene.add(points);
        scene.setOpen(false);
        drawScene(st, scene, surface);
        surface.flush();
        faces = scene.items.size() + scene.faceOrder.size();
    }
    state.counters["items"] = double(faces);
}

BENCHMARK_CAPTURE(BM_RotationStepInDepth, tore_cache, Torus, SurfaceRendering::HiddenLines, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotationStepInDepth, tore_eclaire, Torus, SurfaceRendering::Shaded, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotationStepInDepth, famille100x200_cache, Family,
                  SurfaceRendering::HiddenLines, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotationStepInDepth, famille100x200_eclaire, Family, SurfaceRendering::Shaded,
                  false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotationStepInDepth, large1000x1000_cache, Large, SurfaceRendering::HiddenLines,
                  false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotationStepInDepth, large1000x1000_eclaire, Large, SurfaceRendering::Shaded,
                  false)
    ->Unit(benchmark::kMillisecond);
// The picture the turn ends on, antialiased.
BENCHMARK_CAPTURE(BM_RotationStepInDepth, tore_cache_lisse, Torus, SurfaceRendering::HiddenLines, true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RotationStepInDepth, tore_eclaire_lisse, Torus, SurfaceRendering::Shaded, true)
    ->Unit(benchmark::kMillisecond);

} // namespace
