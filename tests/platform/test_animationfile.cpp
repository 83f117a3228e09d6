// Animation files written frame by frame and read back: the frames as a
// viewer shows them, their durations, the loop, and the file written only
// when complete.

#include "platform/decodedanimation.h"
#include "platform/animationfile.h"
#include "platform/paintersurface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

using namespace kal;
using kal::testing::DecodedAnimation;

namespace {

// Frame k, drawn through the frame surface's painter: a black picture with a few lines, or, when shaded, a gradient of
// far more colours than a GIF palette holds.
void drawFrame(QPainter& p, QSize size, int k, bool shaded)
{
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(QPoint(0, 0), size), Qt::black);
    if (shaded) {
        for (int x = 0; x < size.width(); ++x)
            for (int y = 0; y < size.height(); ++y)
                p.fillRect(x, y, 1, 1, QColor((x * 4 + k) & 255, (y * 3) & 255, (x + y) & 255));
        return;
    }
    // Few colours: a GIF palette holds them all.
    p.setPen(QPen(QColor(255, 255, 0), 2));
    p.drawLine(10, 10 + 7 * k, 150, 100 - 5 * k);
    p.setPen(QColor(0, 255, 255));
    p.drawEllipse(QPointF(80, 60), 20 + k, 30);
}

struct FormatCase {
    const char* suffix;
    bool lossless;
    // A video plays once, keeps every frame and changes every colour a
    // little (4:2:0, lossy): it is compared by its mean error.
    const char* videoCodec = nullptr;
};

class AnimationFileTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(AnimationFileTest, FramesComeBackAsDrawn)
{
    const FormatCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A colon and a space in the name: a file name, not a URL.
    const QString path = dir.filePath(QStringLiteral("tour: a.") + QLatin1String(c.suffix));
    QString err;
    auto file = AnimationFile::open(path, QSize(160, 120), 20, &err);
    ASSERT_TRUE(file) << err.toStdString();
    // Lines, the same picture twice (nothing changed), lines again, then a
    // shaded picture.
    const struct {
        int k;
        bool shaded;
    } frames[] = {{0, false}, {1, false}, {1, false}, {2, false}, {0, true}};
    std::vector<QImage> drawn;
    for (const auto& f : frames) {
        drawFrame(file->painter().painter(), file->image().size(), f.k, f.shaded);
        drawn.push_back(file->image().convertToFormat(QImage::Format_RGB32));
        ASSERT_TRUE(file->frameDone(0, 5)) << file->failure().toStdString();
    }
    // Nothing at the path before the end.
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(file->commit(&err)) << err.toStdString();

    const DecodedAnimation a = kal::testing::decodeAnimation(path);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.size, QSize(160, 120));
    const bool video = c.videoCodec != nullptr;
    if (video)
        EXPECT_EQ(a.codec, QLatin1String(c.videoCodec));
    else
        EXPECT_EQ(a.loopCount, 0);
    const bool webp = QLatin1String(c.suffix) == QLatin1String("webp");
    // The WebP encoder joins a frame that repeats the previous one to it.
    const std::vector<int> kept = !webp ? std::vector<int>{0, 1, 2, 3, 4} : std::vector<int>{0, 1, 3, 4};
    ASSERT_EQ(a.frames.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const QImage& want = drawn[std::size_t(kept[i])];
        const bool shaded = frames[kept[i]].shaded;
        if ((!shaded || c.lossless) && !video) {
            int bad = 0, bx = -1, by = -1;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x)
                    if (want.pixel(x, y) != a.frames[i].pixel(x, y) && bad++ == 0) {
                        bx = x;
                        by = y;
                    }
            EXPECT_EQ(bad, 0) << "frame " << i << " first at " << bx << "," << by << " "
                              << std::hex << (bx >= 0 ? want.pixel(bx, by) : 0) << " "
                              << (bx >= 0 ? a.frames[i].pixel(bx, by) : 0);
        } else {
            // 256 colours for a picture of thousands, or a lossy video:
            // close, not exact.
            long long error = 0;
            for (int y = 0; y < want.height(); ++y)
                for (int x = 0; x < want.width(); ++x) {
                    const QRgb p = want.pixel(x, y), q = a.frames[i].pixel(x, y);
                    error += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                             + std::abs(qBlue(p) - qBlue(q));
                }
            EXPECT_LT(double(error) / (want.width() * want.height() * 3), shaded ? 12.0 : 4.0)
                << "frame " << i;
        }
    }
    // 20 frames a second: 50 ms each (the joined WebP frame lasts twice).
    int total = 0;
    for (int d : a.durationsMs)
        total += d;
    EXPECT_EQ(total, 250);
}

std::vector<FormatCase> formatCases()
{
    std::vector<FormatCase> cases;
#ifdef KAL_HAVE_GIF
    cases.push_back({"gif", false});
#endif
#ifdef KAL_HAVE_WEBP
    cases.push_back({"webp", true});
#endif
    if (AnimationFile::writes(AnimationFile::Format::WebM))
        cases.push_back({"webm", false, "vp9"});
    if (AnimationFile::writes(AnimationFile::Format::Mp4))
        cases.push_back({"mp4", false, "h264"});
    return cases;
}

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(AnimationFileTest);
INSTANTIATE_TEST_SUITE_P(Formats, AnimationFileTest, ::testing::ValuesIn(formatCases()),
                         [](const auto& info) { return std::string(info.param.suffix); });

TEST(AnimationFile, AVideoTakesEvenSidesOnly)
{
    using F = AnimationFile::Format;
    const struct {
        F format;
        QSize asked, taken;
    } cases[] = {
        {F::Gif, {641, 481}, {641, 481}},  {F::WebP, {1, 1}, {1, 1}},
        {F::WebM, {641, 481}, {640, 480}}, {F::Mp4, {640, 479}, {640, 478}},
        {F::Mp4, {1, 3}, {2, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AnimationFile::sizeFor(c.format, c.asked), c.taken) << int(c.format);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* s : {"webm", "mp4"}) {
        if (!AnimationFile::suffixesWritten().contains(QLatin1String(s)))
            continue;
        QString err;
        EXPECT_FALSE(AnimationFile::open(dir.filePath(QStringLiteral("a.") + QLatin1String(s)),
                                         QSize(161, 120), 10, &err));
        EXPECT_TRUE(err.contains(QLatin1String("pairs"))) << err.toStdString();
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST(AnimationFile, RefusesWhatItCannotWriteAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString err;
    EXPECT_FALSE(AnimationFile::open(dir.filePath("a.avi"), QSize(10, 10), 10, &err));
    EXPECT_TRUE(err.contains(QLatin1String("inconnu"))) << err.toStdString();
    const QStringList written = AnimationFile::suffixesWritten();
    for (const char* s : {"gif", "webp", "webm", "mp4"}) {
        const auto f = AnimationFile::formatOf(QStringLiteral("x.") + QString::fromLatin1(s).toUpper());
        ASSERT_TRUE(f);
        EXPECT_EQ(AnimationFile::writes(*f), written.contains(QLatin1String(s)));
        if (!AnimationFile::writes(*f)) {
            EXPECT_FALSE(AnimationFile::open(dir.filePath(QStringLiteral("a.") + QLatin1String(s)),
                                             QSize(10, 10), 10, &err));
            EXPECT_TRUE(err.contains(QLatin1String("ne sait pas"))) << err.toStdString();
        }
    }
    if (written.isEmpty())
        return;
    const QString path = dir.filePath(QStringLiteral("b.") + written.first());
    EXPECT_FALSE(AnimationFile::open(path, QSize(10, 10), 0, &err));
    EXPECT_FALSE(AnimationFile::open(path, QSize(10, 10), 61, &err));
    for (const QString& suffix : written) {
        // Dropped after a frame, without commit: nothing stays, in every
        // format (a video's muxer writes the temporary file itself).
        auto file = AnimationFile::open(dir.filePath(QStringLiteral("c.") + suffix), QSize(16, 16),
                                        10, &err);
        ASSERT_TRUE(file) << err.toStdString();
        ASSERT_TRUE(file->frameDone(0, 1));
    }
    {
        // No frame: no file.
        auto file = AnimationFile::open(path, QSize(16, 16), 10, &err);
        ASSERT_TRUE(file);
        EXPECT_FALSE(file->commit(&err));
    }
    {
        // A cancel from the progress stops at that frame.
        auto file = AnimationFile::open(path, QSize(16, 16), 10, &err);
        ASSERT_TRUE(file);
        int calls = 0;
        file->progress = [&](int done, int count) {
            ++calls;
            EXPECT_EQ(count, 4);
            return done < 2;
        };
        EXPECT_TRUE(file->frameDone(0, 4));
        EXPECT_FALSE(file->frameDone(1, 4));
        EXPECT_EQ(calls, 2);
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
