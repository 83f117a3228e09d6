// SVG and PDF pictures written as they are drawn: points per second through
// the vector surface, the bytes written per point, and how much the peak
// memory of the process grows while ten million points go through (it must
// stay flat: a few buffers, whatever the number of points).

#include "platform/vectorsurface.h"

#include <benchmark/benchmark.h>

#include <QIODevice>

#include <cmath>
#include <vector>

#include <sys/resource.h>

namespace {

constexpr int Width = 1280, Height = 960;

// Counts what it is given and keeps nothing.
class Sink : public QIODevice {
public:
    Sink() { open(QIODevice::WriteOnly); }
    qint64 bytes = 0;

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        bytes += len;
        return len;
    }
};

double peakMiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_maxrss) / 1024.0;
}

// A fast-turning Lissajous curve over the picture, handed over in runs of
// 4096 points as the engine's batching does: every point moves by a few
// pixels, so nothing merges.
void BM_VectorCurve(benchmark::State& state)
{
    const auto format = state.range(0) == 0 ? kal::VectorSurface::Format::Svg
                                            : kal::VectorSurface::Format::Pdf;
    const int n = int(state.range(1));
    constexpr int Run = 4096;
    std::vector<double> xs(Run), ys(Run);
    const double w = Width * 15.0, h = Height * 15.0;
    double bytes = 0, growth = 0;
    for (auto _ : state) {
        const double before = peakMiB();
        Sink sink;
        {
            kal::VectorSurface v(&sink, QSize(Width, Height), format);
            // With labels: one in each font of the labels dialog, styled,
            // Greek and characters beyond Latin-1 (the PDF embeds their fonts).
            if (state.range(2)) {
                const char* fonts[] = {"Arial", "Bookman Old Style", "Courier New", "Symbol",
                                       "Algerian"};
                for (int k = 0; k < 5; ++k) {
                    v.setFont(QString::fromLatin1(fonts[k]), 14);
                    v.setFontStyle(k % 2 == 0, k % 3 == 0, k == 1);
                    v.setCurrentPosition(300, 300 + 400 * k);
                    v.writeText(QStringLiteral("abgdp = 2pr € ≤ ÉÀÇ"));
                }
            }
            for (int start = 0; start < n; start += Run - 1) {
                for (int i = 0; i < Run; ++i) {
                    const double t = (start + i) * 0.05;
                    xs[std::size_t(i)] = w / 2 + w * 0.45 * std::sin(1.3 * t);
                    ys[std::size_t(i)] = h / 2 + h * 0.45 * std::sin(1.7 * t + 0.5);
                }
                v.polyline(xs.data(), ys.data(), Run, kal::colours::Red);
            }
            v.finish();
        }
        bytes = double(sink.bytes);
        growth = peakMiB() - before;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["bytes_per_point"] = bytes / n;
    state.counters["peak_growth_MiB"] = growth;
}

} // namespace

BENCHMARK(BM_VectorCurve)
    ->Args({0, 10000000, 0})
    ->Args({1, 10000000, 0})
    ->Args({0, 10000000, 1})
    ->Args({1, 10000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
