// The PNG encoder's time and size beside libdeflate's fastest level over the
// same filtered rows (every row "Sub"), on drawn pictures of each kind: line
// drawings on white and on black, dense and lit surfaces, noise; and, when
// KAL_BENCH_PICTURES names a folder of PNG files (the program's own
// renders), on those pictures too:
//   BM_Encode/<picture>/<bands>     the encoder, in one band or as many as
//                                   it chooses (0)
//   BM_Libdeflate1/<picture>        filtering, libdeflate level 1 in one piece
//                                   and the file's bytes and CRC
//   BM_EncodeHelp/<bands>           every *_help.png of the folder, one after
//                                   the other
//   BM_EncodeFolder/<bands>         every PNG of the folder once, read one at
//                                   a time (the reading not timed)
// Counters: bytes (the whole file), l1_bytes (libdeflate level 1's zlib
// stream plus the file's other chunks), ratio = bytes / l1_bytes, and for
// the sets the worst ratio of one picture and how many pictures came out
// larger than libdeflate's (each named on the standard error).

#include "platform/pngwriter.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace kal;

namespace {

// A PNG file's bytes beside its zlib stream in one IDAT chunk: signature,
// IHDR, the IDAT's header and CRC, IEND.
constexpr std::int64_t FileOverhead = 8 + 25 + 12 + 12;

std::vector<std::uint8_t> subFiltered(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_RGB32);
    const std::size_t rowBytes = 1 + 3 * std::size_t(img.width());
    std::vector<std::uint8_t> out(rowBytes * std::size_t(img.height()));
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        std::uint8_t* row = out.data() + rowBytes * std::size_t(y);
        row[0] = 1;
        QRgb left = 0;
        for (int x = 0; x < img.width(); ++x) {
            row[1 + 3 * x] = std::uint8_t(qRed(line[x]) - qRed(left));
            row[2 + 3 * x] = std::uint8_t(qGreen(line[x]) - qGreen(left));
            row[3 + 3 * x] = std::uint8_t(qBlue(line[x]) - qBlue(left));
            left = line[x];
        }
    }
    return out;
}

struct Libdeflate {
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    ~Libdeflate() { libdeflate_free_compressor(c); }
    std::size_t zlib(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) const
    {
        out.resize(libdeflate_zlib_compress_bound(c, in.size()));
        return libdeflate_zlib_compress(c, in.data(), in.size(), out.data(), out.size());
    }
    // The PNG file of the filtered rows: the zlib stream in one IDAT chunk,
    // its CRC, the file's bytes.
    QByteArray png(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out) const
    {
        const std::size_t n = zlib(in, out);
        QByteArray file(qsizetype(n + FileOverhead), Qt::Uninitialized);
        std::memcpy(file.data() + 41, out.data(), n);
        const std::uint32_t crc = std::uint32_t(crc32_z(crc32_z(0, nullptr, 0),
                                                        reinterpret_cast<const Bytef*>(file.data() + 37), n + 4));
        std::memcpy(file.data() + 41 + n, &crc, 4);
        return file;
    }
};

std::int64_t libdeflateFileBytes(const QImage& img)
{
    static const Libdeflate l1;
    std::vector<std::uint8_t> out;
    return std::int64_t(l1.zlib(subFiltered(img), out)) + FileOverhead;
}

// Curves of a family on white, antialiased, a few colours and widths.
QImage whiteCurves(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 255, 200), 1.0 + (i % 3) * 0.4));
        p.drawEllipse(QPointF(w * (0.2 + 0.015 * i), h * 0.5), w * (0.05 + 0.01 * i),
                      h * (0.1 + 0.008 * i));
    }
    return img;
}

// A dense wire frame on black: a grid of sine lines a few pixels apart.
QImage blackMesh(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 200; ++i) {
        p.setPen(QPen(QColor::fromHsv((i * 3) % 360, 200, 255), 1.0));
        QPolygonF line;
        for (int x = 0; x <= w; x += 4)
            line << QPointF(x, h * (0.1 + 0.004 * i) + 30 * std::sin(x * 0.01 + i * 0.05));
        p.drawPolyline(line);
    }
    return img;
}

// A lit surface: smooth shading over most of the picture, on white.
QImage litSurface(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = h / 8; y < h * 7 / 8; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = w / 8; x < w * 7 / 8; ++x) {
            const double s = 0.5 + 0.5 * std::sin(x * 0.013) * std::cos(y * 0.017 + x * 0.002);
            line[x] = qRgb(int(40 + 200 * s), int(60 + 150 * s), int(200 * s * s));
        }
    }
    return img;
}

QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    std::uint32_t state = 12345u;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            line[x] = 0xff000000u | (state >> 8);
        }
    }
    return img;
}

void encode(benchmark::State& state, const QImage& img, int bands)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        const QByteArray png = encodePng(img, 1, bands);
        if (png.isEmpty())
            state.SkipWithError("no PNG");
        bytes = png.size();
    }
    const std::int64_t theirs = libdeflateFileBytes(img);
    state.counters["bytes"] = double(bytes);
    state.counters["l1_bytes"] = double(theirs);
    state.counters["ratio"] = double(bytes) / double(theirs);
}

void libdeflate1(benchmark::State& state, const QImage& img)
{
    const Libdeflate l1;
    std::vector<std::uint8_t> out;
    std::size_t n = 0;
    for (auto _ : state) {
        const QByteArray file = l1.png(subFiltered(img), out);
        n = std::size_t(file.size());
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["bytes"] = double(n);
}

struct Totals {
    std::int64_t bytes = 0, theirs = 0;
    double worst = 0;
    std::string worstName;
    int larger = 0;
    void add(std::int64_t ours, std::int64_t l1, const std::string& name)
    {
        bytes += ours;
        theirs += l1;
        if (ours > l1) {
            ++larger;
            std::fprintf(stderr, "larger than level 1: %s %lld > %lld\n", name.c_str(),
                         static_cast<long long>(ours), static_cast<long long>(l1));
        }
        if (double(ours) / double(l1) > worst) {
            worst = double(ours) / double(l1);
            worstName = name;
        }
    }
    void report(benchmark::State& state) const
    {
        state.counters["bytes"] = double(bytes);
        state.counters["l1_bytes"] = double(theirs);
        state.counters["ratio"] = double(bytes) / double(std::max<std::int64_t>(theirs, 1));
        state.counters["worst"] = worst;
        state.counters["larger"] = larger;
        state.SetLabel("worst " + worstName);
    }
};

QStringList pngFiles(const QString& folder, const QString& pattern)
{
    return QDir(folder).entryList({pattern}, QDir::Files, QDir::Name);
}

void registerAll()
{
    struct Named {
        const char* name;
        QImage img;
    };
    auto pictures = std::make_shared<std::vector<Named>>();
    pictures->push_back({"white_curves", whiteCurves(1280, 960)});
    pictures->push_back({"black_mesh", blackMesh(1280, 960)});
    pictures->push_back({"lit", litSurface(1280, 960)});
    pictures->push_back({"noise", noise(1280, 960)});
    pictures->push_back({"white_curves_small", whiteCurves(560, 400)});

    const char* env = std::getenv("KAL_BENCH_PICTURES");
    const QString folder = env ? QString::fromLocal8Bit(env) : QString();
    // A few big renders of the folder, when there.
    for (const char* name : {"bench_curve.png", "bench_surf.png", "bench_hidden.png",
                             "bench_shaded.png", "all_fil.png", "all_cache.png",
                             "all_eclaire.png"}) {
        if (folder.isEmpty())
            break;
        QImage img(QDir(folder).filePath(QString::fromLatin1(name)));
        if (!img.isNull())
            pictures->push_back({name, img});
    }
    for (const Named& p : *pictures) {
        for (const int bands : {1, 0})
            benchmark::RegisterBenchmark(
                (std::string("BM_Encode/") + p.name + "/" + std::to_string(bands)).c_str(),
                [img = p.img, bands](benchmark::State& s) { encode(s, img, bands); })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark((std::string("BM_Libdeflate1/") + p.name).c_str(),
                                     [img = p.img](benchmark::State& s) { libdeflate1(s, img); })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    if (folder.isEmpty())
        return;

    auto help = std::make_shared<std::vector<std::pair<std::string, QImage>>>();
    for (const QString& f : pngFiles(folder, QStringLiteral("*_help.png")))
        help->emplace_back(f.toStdString(), QImage(QDir(folder).filePath(f)));
    if (!help->empty()) {
        for (const int bands : {1, 0})
            benchmark::RegisterBenchmark(
                ("BM_EncodeHelp/" + std::to_string(bands)).c_str(),
                [help, bands](benchmark::State& s) {
                    Totals t;
                    std::vector<std::int64_t> sizes(help->size());
                    for (auto _ : s)
                        for (std::size_t i = 0; i < help->size(); ++i)
                            sizes[i] = encodePng((*help)[i].second, 1, bands).size();
                    for (std::size_t i = 0; i < help->size(); ++i)
                        t.add(sizes[i], libdeflateFileBytes((*help)[i].second), (*help)[i].first);
                    t.report(s);
                })
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        benchmark::RegisterBenchmark("BM_Libdeflate1Help", [help](benchmark::State& s) {
            const Libdeflate l1;
            std::vector<std::uint8_t> out;
            for (auto _ : s)
                for (const auto& p : *help)
                    benchmark::DoNotOptimize(l1.png(subFiltered(p.second), out).data());
        })->Unit(benchmark::kMillisecond)->UseRealTime();
    }

    for (const int bands : {1, 0})
    benchmark::RegisterBenchmark(("BM_EncodeFolder/" + std::to_string(bands)).c_str(), [folder, bands](benchmark::State& s) {
        Totals t;
        for (auto _ : s)
            for (const QString& f : pngFiles(folder, QStringLiteral("*.png"))) {
                s.PauseTiming();
                const QImage img(QDir(folder).filePath(f));
                const std::int64_t theirs = libdeflateFileBytes(img);
                s.ResumeTiming();
                const std::int64_t ours = encodePng(img, 1, bands).size();
                t.add(ours, theirs, f.toStdString());
            }
        t.report(s);
    })->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
