// Points per second through the whole plot engine: evaluation of the
// compiled formulas, projection, point pipeline and drawing into the
// off-screen image surface (batched into polylines), for each kind of
// plotter; and the cost of one rotation step of a surface family (new
// viewpoint, clear, axes, family) and of the example torus (a step of the
// rotation buttons, through the re-trace of the curve memory).
//
// The rotation steps take one argument: 0 the points evaluated again and
// drawn antialiased (every step before the points were kept), 1 drawn from
// the kept points without antialiasing (a step while the rotation goes
// on), 2 from the kept points antialiased (the picture once it stops).

#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "platform/paintersurface.h"
#include "platform/pngwriter.h"
#include "platform/quiethost.h"
#include "plot/axes.h"
#include "plot/batchingsurface.h"
#include "plot/frame.h"
#include "plot/openlist.h"
#include "plot/plotters.h"
#include "plot/pointcache.h"
#include "plot/tracedriver.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace kal;

namespace {

constexpr int Width = 1280, Height = 960;

QImage makeImage()
{
    QImage img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780); // 96 dpi: 15 twips per pixel
    img.setDotsPerMeterY(3780);
    img.fill(Qt::black);
    return img;
}

Formula compile(const char* text, int count)
{
    auto f = Formula::compile(QString::fromLatin1(text), count);
    if (!f)
        std::abort();
    return *f;
}

// A plot state, an image surface and a quiet host, with the frame computed.
struct Scene {
    PlotState st;
    QuietHost host{nullptr, false};
    QImage img = makeImage();
    PainterSurface painter{&img};
    BatchingSurface surface{painter};

    explicit Scene(bool space)
    {
        st.setSpaceMode(space);
        st.Support = &surface;
        reperevue(st);
        controlfenetre(st, host, surface.windowSize());
        st.CouleurCourante = st.CouleurTrace;
        st.CouleurObjet = st.CouleurTang;
    }
    TraceContext context(std::int16_t code, const char* f1, const char* f2, const char* f3, int count)
    {
        st.CodeCourbe = code;
        TraceContext c(st, host, surface);
        c.f.f1 = compile(f1, count);
        c.f.f2 = compile(f2, count);
        c.f.f3 = compile(f3, count);
        return c;
    }
};

template <typename Plotter>
void run(benchmark::State& state, Scene& sc, TraceContext proto, Plotter plotter)
{
    std::int64_t points = 0;
    for (auto _ : state) {
        TraceContext c(sc.st, sc.host, sc.surface);
        c.f = proto.f;
        plotter(c);
        sc.surface.flush();
        if (!c.refusal.isEmpty())
            state.SkipWithError(c.refusal.toUtf8().constData());
        points += c.points;
    }
    state.counters["points"] = double(points) / double(state.iterations());
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}

void BM_CourbeYX_1M(benchmark::State& state)
{
    Scene sc(false);
    sc.st.NbrCalX = 999999;
    run(state, sc, sc.context(0, "5*SIN(X)*EXP(-X^2/50)", "", "", 1), courbeyx);
}

void BM_CourbeT_100k(benchmark::State& state)
{
    Scene sc(true);
    sc.st.Tmin = 0;
    sc.st.Tmax = 100;
    sc.st.PasT = 0.001;
    run(state, sc, sc.context(1, "5*COS(T)", "5*SIN(T)", "T/10-5", 1), courbet);
}

void setFamily(PlotState& st)
{
    st.Amin = 0, st.Amax = 99, st.PasA = 1;  // 100 curves
    st.Tmin = 0, st.Tmax = 199, st.PasT = 1; // 200 points each
}
constexpr const char* FamX = "A/10-5";
constexpr const char* FamY = "T/20-5";
constexpr const char* FamZ = "3*SIN(A/10)*COS(T/20)";

void BM_SurfaceAT_100x200(benchmark::State& state)
{
    Scene sc(true);
    setFamily(sc.st);
    run(state, sc, sc.context(2, FamX, FamY, FamZ, 2), surfaceat);
}

void BM_Nuage_100cubed(benchmark::State& state)
{
    Scene sc(true);
    sc.st.NbrCalX = sc.st.NbrCalY = sc.st.NbrCalZ = 100;
    run(state, sc, sc.context(15, "0", "X^2+Y^2+Z^2", "25", 3), nuage);
}

// 201 x 201 x 201 grid points (8.1 million, three formulas each), about one
// in fifteen inside the shell; evaluated on every core the process may use
// (run under taskset to hold it to fewer).
void BM_Nuage_201cubed(benchmark::State& state)
{
    Scene sc(true);
    sc.st.NbrCalX = sc.st.NbrCalY = sc.st.NbrCalZ = 200;
    run(state, sc, sc.context(15, "16", "X^2+Y^2+Z^2", "25", 3), nuage);
}

// The ball 0 < X^2+Y^2+Z^2 < 64 on the 201 x 201 x 201 grid, about a
// quarter of the points inside: Arg 0 drawn as dots (the trace not
// continuous, each point a square of four pixels), 1 joined along the rows.
void BM_Nuage_201cubed_Ball(benchmark::State& state)
{
    Scene sc(true);
    sc.st.NbrCalX = sc.st.NbrCalY = sc.st.NbrCalZ = 200;
    sc.st.TraceContinu = Flag(state.range(0));
    run(state, sc, sc.context(15, "0", "X^2+Y^2+Z^2", "64", 3), nuage);
}

// The same cloud into a surface that draws nothing: the evaluation, the
// projection and the point pipeline without the rasteriser, which the
// calling thread runs alone.
struct SilentSurface : Surface {
    TwipSize windowSize() const override { return {Width * 15.0, Height * 15.0}; }
    double surfaceWidth() const override { return Width * 15.0; }
    void segment(double, double, double, double, Colour) override {}
    void polyline(const double*, const double*, int, Colour) override {}
    void lines(const double* xs, const double* ys, int n, Colour c) override
    {
        Surface::lines(xs, ys, n, c);
    }
    void rectangle(double, double, double, double, Colour) override {}
    void point(double, double, Colour) override {}
    void circle(double, double, double, Colour) override {}
    void setLineStyle(LineStyle) override {}
    void setLineWidth(int) override {}
    void setTextColour(Colour) override {}
    void setCurrentPosition(double, double) override {}
    void writeText(const QString&) override {}
    void setFont(const QString&, double) override {}
    void setFontStyle(bool, bool, bool) override {}
    void clear() override {}
    void setBackgroundColour(Colour) override {}
    void setDrawMode(DrawMode) override {}
    void endPage() override {}
    void flush() override {}
    void beginAxes() override {}
    void endAxes() override {}
    void polygon(const double* xs, const double* ys, int n, Colour fill) override
    {
        Surface::polygon(xs, ys, n, fill);
    }
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override
    {
        Surface::polygonInSurface(xs, ys, n, fill, outline);
    }
    bool smoothsOutlines() const override { return false; }
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        Surface::drawList(list, first, last);
    }
};

void BM_Nuage_201cubed_NoDrawing(benchmark::State& state)
{
    PlotState st;
    QuietHost host{nullptr, false};
    SilentSurface silent;
    BatchingSurface surface{silent};
    st.setSpaceMode(true);
    st.Support = &surface;
    reperevue(st);
    controlfenetre(st, host, surface.windowSize());
    st.CouleurCourante = st.CouleurTrace;
    st.NbrCalX = st.NbrCalY = st.NbrCalZ = 200;
    st.CodeCourbe = 15;
    TraceContext proto(st, host, surface);
    proto.f.f1 = compile("16", 3);
    proto.f.f2 = compile("X^2+Y^2+Z^2", 3);
    proto.f.f3 = compile("25", 3);
    std::int64_t points = 0;
    for (auto _ : state) {
        TraceContext c(st, host, surface);
        c.f = proto.f;
        nuage(c);
        surface.flush();
        points += c.points;
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
}

// Rotation steps of one trace: a new eye position, clear, axes, then the
// trace made anew (how 0) or replayed from its kept points (1, 2),
// antialiased unless how is 1.
template <typename Plot>
void rotationSteps(benchmark::State& state, Scene& sc, const TraceContext& proto, Plot plot,
                   int how)
{
    CapturedTrace kept;
    {
        TraceContext c(sc.st, sc.host, sc.surface);
        c.f = proto.f;
        c.capture = &kept;
        plot(c);
        kept.finish(sc.st, c.expectedPoints);
        sc.surface.flush();
    }
    sc.painter.setAntialiasing(how != 1);
    double angle = 0;
    for (auto _ : state) {
        angle += 0.1;
        const double r = std::hypot(10.0, 10.0);
        sc.st.Xviseur = r * std::cos(angle);
        sc.st.Yviseur = r * std::sin(angle);
        sc.st.Xdirection = -sc.st.Xviseur;
        sc.st.Ydirection = -sc.st.Yviseur;
        reperevue(sc.st);
        sc.surface.setBackgroundColour(sc.st.CouleurFond);
        sc.surface.clear();
        repere(sc.st, sc.host, sc.surface);
        TraceContext c(sc.st, sc.host, sc.surface);
        c.f = proto.f;
        sc.st.CouleurCourante = sc.st.CouleurTrace;
        if (how == 0)
            plot(c);
        else
            replayBlock(c, kept);
        sc.surface.flush();
    }
}

// One rotation step: a new eye position, clear, axes, the 100 x 200 family.
void BM_RedrawSurfaceNewViewpoint(benchmark::State& state)
{
    Scene sc(true);
    setFamily(sc.st);
    const TraceContext proto = sc.context(2, FamX, FamY, FamZ, 2);
    rotationSteps(state, sc, proto, [](TraceContext& c) { surfaceat(c); }, int(state.range(0)));
}

// One rotation step of the curve of t of BM_CourbeT_100k (a new eye
// position, clear, axes, the curve), traced anew or drawn from its kept
// points. Second argument: the thousandths of the step of t, 1 (100,000
// points, seen a pixel or less apart) or 250 (400 points, each segment
// seen long and looked at between its samples from every viewpoint).
void BM_RotationStepCurveT(benchmark::State& state)
{
    Scene sc(true);
    sc.st.Tmin = 0;
    sc.st.Tmax = 100;
    sc.st.PasT = double(state.range(1)) / 1000;
    const TraceContext proto = sc.context(1, "5*COS(T)", "5*SIN(T)", "T/10-5", 1);
    rotationSteps(state, sc, proto, [](TraceContext& c) { courbet(c); }, int(state.range(0)));
}

// The example torus of the space list with the default ranges and steps
// (101 curves of 101 points), in a list file and the curve memory: one step
// of "[Oz+" (5 degrees about Oz), then the space redraw (clear, view, axes,
// every remembered curve).
void BM_RotationStepTorus(benchmark::State& state)
{
    Scene sc(true);
    QTemporaryDir dir;
    DefinitionList list;
    if (!dir.isValid() || !ouvreliste(sc.st, list, dir.filePath(QStringLiteral("Lisurf.lsu"))))
        return state.SkipWithError("no list");
    list.videfiche();
    list.record.code = 2;
    list.record.setText(QStringLiteral("x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                                        "[z=f3(a,t)=2SIN(T)"));
    if (!list.ecritfiche(1) || !ouvreliste(sc.st, list, list.path()))
        return state.SkipWithError("no record");
    const int how = int(state.range(0));
    PointCache cache;
    PointCache* memory = how == 0 ? nullptr : &cache;
    double number = 1;
    if (tracecourbe(sc.st, sc.host, list, number, 0, 0, 1, sc.surface, nullptr, memory)
        != IssueTrace::Trace)
        return state.SkipWithError("not traced");
    sc.painter.setAntialiasing(how != 1);
    for (auto _ : state) {
        const double r = std::hypot(sc.st.Xviseur, sc.st.Yviseur);
        const double a = std::atan2(sc.st.Yviseur, sc.st.Xviseur) - ProgramPi / 36;
        sc.st.Xviseur = r * std::cos(a);
        sc.st.Yviseur = r * std::sin(a);
        sc.st.Xdirection = -sc.st.Xviseur;
        sc.st.Ydirection = -sc.st.Yviseur;
        sc.surface.clear();
        reperevue(sc.st);
        retracer(sc.st, sc.host, list, 0, {}, memory);
        sc.surface.flush();
    }
    state.counters["cache_bytes"] = double(cache.bytes());
}

// The PNG file of a 1280 x 960 picture: the axes and the 100 x 200 family,
// in state.range(0) bands (0: as many as the encoder chooses on this machine).
void BM_EncodePng_Surface(benchmark::State& state)
{
    Scene sc(true);
    setFamily(sc.st);
    sc.surface.clear();
    repere(sc.st, sc.host, sc.surface);
    TraceContext c = sc.context(2, FamX, FamY, FamZ, 2);
    surfaceat(c);
    sc.surface.flush();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray png = encodePng(sc.img, 1, int(state.range(0)));
        if (png.isEmpty())
            state.SkipWithError("no PNG");
        bytes = png.size();
    }
    state.counters["bytes"] = double(bytes);
}

// The whole picture (clear, axes, curves) of the 1M-sample curve (0) or the
// 100 x 200 family (1), with polyline points merged within state.range(1)
// hundredths of a pixel. Counters: pixels that differ from the picture that
// keeps every point, and the largest difference of one colour channel. The
// runs are not cut by the trace's progress flushes (every 100 ms, at points
// that vary from run to run), so that the pictures compare point for point.
struct Steady : BatchingSurface {
    using BatchingSurface::BatchingSurface;
    void flush() override {}
    void flushNow() { BatchingSurface::flush(); }
};

void drawPicture(Scene& sc, Steady& surface, int which)
{
    surface.setBackgroundColour(sc.st.CouleurFond);
    surface.clear();
    repere(sc.st, sc.host, surface);
    sc.st.CouleurCourante = sc.st.CouleurTrace;
    sc.st.CodeCourbe = std::int16_t(which == 0 ? 0 : 2);
    TraceContext c(sc.st, sc.host, surface);
    c.f.f1 = compile(which == 0 ? "5*SIN(X)*EXP(-X^2/50)" : FamX, which == 0 ? 1 : 2);
    if (which == 0) {
        courbeyx(c);
    } else {
        c.f.f2 = compile(FamY, 2);
        c.f.f3 = compile(FamZ, 2);
        surfaceat(c);
    }
    surface.flushNow();
}

void BM_Decimation(benchmark::State& state)
{
    const int which = int(state.range(0));
    Scene sc(which == 1);
    Steady surface(sc.painter);
    sc.st.NbrCalX = 999999;
    setFamily(sc.st);
    sc.painter.setDecimation(0);
    drawPicture(sc, surface, which);
    const QImage reference = sc.img.copy();
    sc.painter.setDecimation(double(state.range(1)) / 100);
    for (auto _ : state)
        drawPicture(sc, surface, which);
    long differing = 0;
    int maxDiff = 0;
    for (int y = 0; y < Height; ++y) {
        const QRgb* a = reinterpret_cast<const QRgb*>(reference.constScanLine(y));
        const QRgb* b = reinterpret_cast<const QRgb*>(sc.img.constScanLine(y));
        for (int x = 0; x < Width; ++x) {
            if (a[x] == b[x])
                continue;
            ++differing;
            maxDiff = std::max({maxDiff, std::abs(qRed(a[x]) - qRed(b[x])),
                                std::abs(qGreen(a[x]) - qGreen(b[x])),
                                std::abs(qBlue(a[x]) - qBlue(b[x]))});
        }
    }
    state.counters["differing"] = double(differing);
    state.counters["maxdiff"] = double(maxDiff);
}

BENCHMARK(BM_CourbeYX_1M)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decimation)
    ->ArgsProduct({{0, 1}, {0, 10, 25, 50, 100}})
    ->ArgNames({"picture", "hundredths"})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CourbeT_100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SurfaceAT_100x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nuage_100cubed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nuage_201cubed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nuage_201cubed_Ball)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_Nuage_201cubed_NoDrawing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RedrawSurfaceNewViewpoint)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationStepTorus)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotationStepCurveT)
    ->ArgsProduct({{0, 1, 2}, {1, 250}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncodePng_Surface)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
