#include "formula/formula.h"
#include "platform/paintersurface.h"
#include "platform/quiethost.h"
#include "plot/axes.h"
#include "plot/batchingsurface.h"
#include "plot/frame.h"
#include "plot/plotters.h"

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>

using namespace kal;

namespace {

// The command-line tool's host, its progress coming as often as asked.
struct ProgressHost : QuietHost {
    std::chrono::milliseconds interval;
    explicit ProgressHost(std::chrono::milliseconds i) : QuietHost(nullptr, false), interval(i) {}
    std::chrono::milliseconds progressInterval() const override { return interval; }
};

// The picture of a cloud whose points were evaluated on `threads` threads:
// a 640 x 480 image at 96 dpi, axes and cloud, as the command-line tool
// draws it.
QImage cloudPicture(bool inSpace, const char* g, const char* f, const char* h, unsigned threads,
                    std::chrono::milliseconds progress = std::chrono::milliseconds(100),
                    bool joined = true)
{
    QImage img(640, 480, QImage::Format_ARGB32_Premultiplied);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::black);
    PainterSurface painter(&img);
    // The lists of the workers drawn in bands on several threads too,
    // whatever the cores of the machine.
    if (threads > 1)
        painter.setListThreads(3);
    BatchingSurface surface(painter);
    PlotState st;
    ProgressHost host(progress);
    st.setSpaceMode(inSpace);
    st.Support = &surface;
    reperevue(st);
    controlfenetre(st, host, surface.windowSize());
    st.NbrCalX = st.NbrCalY = st.NbrCalZ = inSpace ? 80 : 400;
    st.CodeCourbe = inSpace ? 15 : 14;
    st.CouleurCourante = st.CouleurTrace;
    st.TraceContinu = Flag(joined);
    repere(st, host, surface);
    TraceContext c(st, host, surface);
    c.f.f1 = *Formula::compile(QString::fromLatin1(g), 3);
    c.f.f2 = *Formula::compile(QString::fromLatin1(f), 3);
    c.f.f3 = *Formula::compile(QString::fromLatin1(h), 3);
    c.threads = threads;
    nuage(c);
    surface.flush();
    EXPECT_TRUE(c.refusal.isEmpty());
    return img;
}

} // namespace

TEST(CloudPixels, ManyThreadsPaintTheSamePixelsAsOne)
{
    struct Case {
        bool inSpace;
        const char *g, *f, *h;
        bool joined; // the points of a row joined (the trace continuous)
    };
    const auto progress = std::chrono::milliseconds(100);
    for (const Case& k : {Case{true, "16", "X^2+Y^2+Z^2", "25", true},
                          Case{true, "-1", "SIN(X)*COS(Y)+Z/5", "0", true},
                          Case{false, "-0.5", "SIN(X*Y)", "0.5", true},
                          Case{true, "0", "X^2+Y^2+Z^2", "64", true},
                          Case{true, "0", "X^2+Y^2+Z^2", "64", false}}) {
        SCOPED_TRACE(k.f);
        SCOPED_TRACE(k.joined ? "joined" : "dots");
        const QImage one = cloudPicture(k.inSpace, k.g, k.f, k.h, 1, progress, k.joined);
        const QImage empty = [] {
            QImage i(640, 480, QImage::Format_ARGB32_Premultiplied);
            i.fill(Qt::black);
            return i;
        }();
        int drawn = 0;
        for (int y = 0; y < one.height(); ++y)
            for (int x = 0; x < one.width(); ++x)
                drawn += one.pixel(x, y) != empty.pixel(x, y);
        EXPECT_GT(drawn, 5000);
        for (const unsigned threads : {2u, 7u}) {
            const QImage many = cloudPicture(k.inSpace, k.g, k.f, k.h, threads, progress, k.joined);
            EXPECT_TRUE(many == one) << threads << " threads";
        }
    }
}

TEST(CloudPixels, AHostWithoutDisplayGetsTheSamePictureWhateverTheProgress)
{
    // The progress at every 1024 points, or never: a host that shows nothing
    // keeps the runs being gathered whole, and the picture is the same.
    const QImage never = cloudPicture(false, "-0.5", "SIN(X*Y)", "0.5", 1, std::chrono::hours(1));
    const QImage often = cloudPicture(false, "-0.5", "SIN(X*Y)", "0.5", 1, std::chrono::milliseconds(0));
    EXPECT_TRUE(often == never);
}
