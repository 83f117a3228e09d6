// Segments per second drawn into the off-screen image surface (the window's
// backing store and PNG export), antialiased: one segment() call at a time
// against the same points handed over as one polyline().

#include "platform/paintersurface.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <cmath>
#include <vector>

namespace {

constexpr int Width = 1280, Height = 960;

// A Lissajous curve over the picture: short segments of about 1 to 5
// pixels (in twips, 15 per pixel), as a curve of many points gives.
struct Curve {
    std::vector<double> xs, ys;
    explicit Curve(int n)
    {
        xs.resize(n);
        ys.resize(n);
        const double w = Width * 15.0, h = Height * 15.0;
        for (int i = 0; i < n; ++i) {
            const double t = i * 0.006;
            xs[i] = w / 2 + w * 0.45 * std::sin(1.3 * t);
            ys[i] = h / 2 + h * 0.45 * std::sin(1.7 * t + 0.5);
        }
    }
};

QImage makeImage()
{
    QImage img(Width, Height, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::black);
    return img;
}

void BM_SegmentAtATime(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Curve c(n + 1);
    QImage img = makeImage();
    kal::PainterSurface s(&img);
    for (auto _ : state) {
        for (int i = 1; i <= n; ++i)
            s.segment(c.xs[i - 1], c.ys[i - 1], c.xs[i], c.ys[i], kal::colours::Red);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_Polyline(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Curve c(n + 1);
    QImage img = makeImage();
    kal::PainterSurface s(&img);
    for (auto _ : state) {
        s.polyline(c.xs.data(), c.ys.data(), n + 1, kal::colours::Red);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Alternating colours defeat the pen cache: the cost of a pen change.
void BM_SegmentAlternatingColours(benchmark::State& state)
{
    const int n = int(state.range(0));
    const Curve c(n + 1);
    QImage img = makeImage();
    kal::PainterSurface s(&img);
    for (auto _ : state) {
        for (int i = 1; i <= n; ++i)
            s.segment(c.xs[i - 1], c.ys[i - 1], c.xs[i], c.ys[i],
                      (i & 1) ? kal::colours::Red : kal::colours::Green);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_SegmentAtATime)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Polyline)->Arg(100000)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentAlternatingColours)->Arg(100000)->Unit(benchmark::kMillisecond);
