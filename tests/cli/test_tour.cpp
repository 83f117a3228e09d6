// `kalimbre-cli render --tour`: the full turn written as an animation and
// read back. The frames are the window's full turn: the start viewpoint
// first, the end of the turn (the start viewpoint restored) last, in every
// rendering of the surfaces; each format this build writes.

#include "platform/decodedanimation.h"
#include "platform/animationfile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdlib>
#include <vector>

namespace {

using kal::testing::DecodedAnimation;

// The example torus, in a list of its own.
QString writeTorus(const QTemporaryDir& dir)
{
    const QString list = dir.filePath(QStringLiteral("Tore.lsu"));
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    QByteArray b("\x02\x00", 2);
    b.append("x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)][z=f3(a,t)=2SIN(T)");
    b.append(QByteArray(302 - b.size(), ' '));
    f.write(b);
    return list;
}

struct CliRun {
    int code = -1;
    QString err;
};

CliRun cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(KAL_CLI), args);
    CliRun r;
    if (!p.waitForFinished(120000))
        return r;
    r.code = p.exitCode();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// The mean difference of a channel, over the whole picture.
double meanError(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 255;
    long long sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                   + std::abs(qBlue(p) - qBlue(q));
        }
    return double(sum) / (3.0 * a.width() * a.height());
}

// Pixels that differ by more than tolerance in a channel.
int differing(const QImage& a, const QImage& b, int tolerance = 0)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tolerance || std::abs(qGreen(p) - qGreen(q)) > tolerance
                || std::abs(qBlue(p) - qBlue(q)) > tolerance)
                ++n;
        }
    return n;
}

struct TourCase {
    const char* suffix;
    const char* rendering;
    const char* tour;
    // The largest difference of a channel the format may make: a GIF
    // palette holds 256 colours, fewer than the shades of antialiased edges.
    int tolerance;
    // A video (lossy, 4:2:0) changes nearly every pixel a little: the
    // largest mean error of a channel instead, and it plays once.
    double meanError = 0;
};

class TourTest : public ::testing::TestWithParam<TourCase> {};

TEST_P(TourTest, FramesAreTheTurnFromStartToEnd)
{
    const TourCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = writeTorus(dir);
    const QString out = dir.filePath(QStringLiteral("tour.") + QLatin1String(c.suffix));
    const QString png = dir.filePath(QStringLiteral("depart.png"));
    const QStringList common{QStringLiteral("render"), QStringLiteral("--list"), list,
                             QStringLiteral("--record"), QStringLiteral("1"),
                             QStringLiteral("--size"), QStringLiteral("320x240"),
                             QStringLiteral("--rendu"), QLatin1String(c.rendering)};
    const CliRun r = cli(common + QStringList{QStringLiteral("--tour"), QLatin1String(c.tour),
                                           QStringLiteral("--images"), QStringLiteral("12"),
                                           QStringLiteral("--ips"), QStringLiteral("10"),
                                           QStringLiteral("-o"), out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Nothing said on success (the video libraries' messages included).
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    ASSERT_EQ(cli(common + QStringList{QStringLiteral("-o"), png}).code, 0);
    const QImage start = QImage(png).convertToFormat(QImage::Format_RGB32);

    const DecodedAnimation a = kal::testing::decodeAnimation(out);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.size, QSize(320, 240));
    EXPECT_EQ(a.loopCount, c.meanError > 0 ? -1 : 0);
    // 12 steps: the start, 11 viewpoints on the way, the end.
    ASSERT_EQ(a.frames.size(), 13u);
    for (int d : a.durationsMs)
        EXPECT_EQ(d, 100);
    // The end of the turn is the start viewpoint again: the picture render
    // draws of it; the first frame is the window's first tick, placed by one
    // step back and one forward, which draws the same picture.
    // (a GIF of antialiased lines: the rarest shades, under 1 % of the
    // pixels, take the nearest colour of the palette).
    if (c.meanError > 0) {
        EXPECT_LT(meanError(a.frames.back(), start), c.meanError);
        EXPECT_LT(meanError(a.frames.front(), start), c.meanError);
        // Far closer to the start than a frame on the way (none of these
        // cases turns about Oz, which leaves the torus much the same).
        EXPECT_GT(meanError(a.frames[3], start), 2 * meanError(a.frames.front(), start));
    } else {
        const int allowed = c.tolerance ? 320 * 240 / 100 : 0;
        EXPECT_LE(differing(a.frames.back(), start, c.tolerance), allowed);
        EXPECT_LE(differing(a.frames.front(), start, c.tolerance), allowed);
        EXPECT_LE(differing(a.frames.front(), a.frames.back(), c.tolerance), allowed);
    }
    // On the way the picture turns (about Oz the torus looks much the same:
    // its curves move along it).
    EXPECT_GT(differing(a.frames[3], start, 32), 200);
}

// The cases of the formats this build writes.
std::vector<TourCase> tourCases()
{
    std::vector<TourCase> cases;
#ifdef KAL_HAVE_GIF
    cases.insert(cases.end(), {TourCase{"gif", "fil", "oz+", 40}, TourCase{"gif", "cache", "ox-", 40},
                               TourCase{"gif", "eclaire", "oy+", 40},
                               TourCase{"gif", "fil", "vision-", 40}});
#endif
#ifdef KAL_HAVE_WEBP
    cases.insert(cases.end(), {TourCase{"webp", "fil", "oz-", 0}, TourCase{"webp", "eclaire", "vision+", 0}});
#endif
#ifdef KAL_HAVE_VIDEO
    // Whether the system's libraries have the encoders is known when the
    // program runs: asked as the tool asks it.
    if (kal::AnimationFile::writes(kal::AnimationFile::Format::WebM))
        cases.insert(cases.end(), {TourCase{"webm", "fil", "ox+", 0, 3.0},
                                   TourCase{"webm", "eclaire", "vision-", 0, 3.0}});
    if (kal::AnimationFile::writes(kal::AnimationFile::Format::Mp4))
        cases.insert(cases.end(), {TourCase{"mp4", "cache", "oy-", 0, 3.0},
                                   TourCase{"mp4", "eclaire", "vision+", 0, 3.0}});
#endif
    return cases;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(TourTest);
INSTANTIATE_TEST_SUITE_P(
    Formats, TourTest, ::testing::ValuesIn(tourCases()),
    [](const auto& info) {
        std::string n = std::string(info.param.suffix) + "_" + info.param.rendering + "_"
                        + info.param.tour;
        for (char& ch : n)
            if (ch == '+')
                ch = 'P';
            else if (ch == '-')
                ch = 'M';
        return n;
    });

// The refusals name the option; nothing is written.
TEST(Tour, BadValuesExitTwoNamingTheOption)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString list = writeTorus(dir);
    const QString out = dir.filePath(QStringLiteral("tour.gif"));
    const QStringList base{QStringLiteral("render"), QStringLiteral("--list"), list,
                           QStringLiteral("--record"), QStringLiteral("1"), QStringLiteral("-o"),
                           out};
    const struct {
        QStringList args;
        const char* says;
    } cases[] = {
        {{QStringLiteral("--tour"), QStringLiteral("oz")}, "--tour"},
        {{QStringLiteral("--tour"), QStringLiteral("oz+"), QStringLiteral("--images"),
          QStringLiteral("0")},
         "--images"},
        {{QStringLiteral("--tour"), QStringLiteral("oz+"), QStringLiteral("--ips"),
          QStringLiteral("500")},
         "--ips"},
        {{QStringLiteral("--images"), QStringLiteral("10")}, "--tour"},
        {{QStringLiteral("--tour"), QStringLiteral("oz+"), QStringLiteral("--plane")},
         "espace"},
    };
    for (const auto& c : cases) {
        const CliRun r = cli(base + c.args);
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(c.says))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
    // A format this build does not write, or no animation at all.
    const CliRun r = cli({QStringLiteral("render"), QStringLiteral("--list"), list,
                       QStringLiteral("--record"), QStringLiteral("1"), QStringLiteral("--tour"),
                       QStringLiteral("oz+"), QStringLiteral("-o"), dir.filePath("tour.avi")});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains(QLatin1String("animation"))) << r.err.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter("tour").isEmpty());
}

} // namespace
