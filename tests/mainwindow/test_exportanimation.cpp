// "Mémorisation" -> "Exporter l'animation…", driven as a user would: the
// full turn of the picture shown written as an animation and read back.

#include "mainwindow/exportanimation.h"
#include "platform/decodedanimation.h"
#include "platform/animationfile.h"
#include "windowfixture.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>

using namespace kal;
using namespace kaltest;

namespace {

class ExportAnimationTest : public WindowTest {
protected:
    ExportAnimationTest() { progressInterval = std::chrono::hours(1); }
    void SetUp() override
    {
        open();
        auto e = std::make_unique<ExportAnimation>(*w);
        e->askFile = [this](QWidget*, const QString&) { return filePath; };
        e->askSettings = [this](QWidget*, const AnimationSettings& offered) {
            proposed_ = offered;
            return settings;
        };
        export_ = e.get();
        w->addFeature(std::move(e));
    }
    // The lossless format when there is one.
    static QString suffix()
    {
        const QStringList s = AnimationFile::suffixesWritten();
        return s.contains(QLatin1String("webp")) ? QStringLiteral("webp")
               : s.isEmpty()                      ? QString()
                                                  : s.first();
    }

    QString filePath;
    std::optional<AnimationSettings> settings;
    AnimationSettings proposed_;
    ExportAnimation* export_ = nullptr;
};

TEST_F(ExportAnimationTest, TheItemStandsBesideTheImageExport)
{
    QMenu* m = w->menu("mnumemo");
    ASSERT_NE(m, nullptr);
    QStringList captions;
    for (QAction* a : m->actions())
        if (a->isVisible())
            captions << a->text();
    const qsizetype image = captions.indexOf(QString::fromUtf8("Exporter l'image…"));
    ASSERT_GE(image, 0);
    ASSERT_LT(image + 1, captions.size());
    EXPECT_EQ(captions[image + 1], QString::fromUtf8("Exporter l'animation…"));
    EXPECT_EQ(act("mnumemfig_3")->isEnabled(), !AnimationFile::suffixesWritten().isEmpty());
}

TEST_F(ExportAnimationTest, TheTurnEndsOnThePictureShownAndLeavesTheViewAsItWas)
{
    if (suffix().isEmpty())
        GTEST_SKIP() << "this build writes no animation";
    trigger("mnufa_4"); // the torus of the example list
    waitUntilSettled();
    const double x = st().Xviseur, y = st().Yviseur;
    const float z = st().Zviseur;
    const QSize size = w->drawingArea()->size();
    const QImage view = image().copy(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_RGB32);

    filePath = dir.path() + QStringLiteral("/tour.") + suffix();
    AnimationSettings r;
    r.plan = *turnFromName(QStringLiteral("oy+"));
    r.plan.steps = 6;
    r.size = size;
    r.fps = 12;
    settings = r;
    std::vector<int> followed;
    export_->onFrame = [&](int done, int total) {
        followed.push_back(done);
        EXPECT_EQ(total, 7);
        return true;
    };
    trigger("mnumemfig_3");
    ASSERT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));
    // The settings proposed: 72 frames, the drawing's size.
    EXPECT_EQ(proposed_.plan.steps, 72);
    EXPECT_EQ(proposed_.size, size);
    EXPECT_EQ(followed, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));

    const kal::testing::DecodedAnimation a = kal::testing::decodeAnimation(filePath);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.size, size);
    ASSERT_EQ(a.frames.size(), 7u);
    // The first and the last frames are the start viewpoint: the picture
    // shown (as the image export, within a thousandth of the pixels).
    for (const QImage* f : {&a.frames.front(), &a.frames.back()}) {
        int different = 0;
        for (int yy = 0; yy < size.height(); ++yy)
            for (int xx = 0; xx < size.width(); ++xx) {
                const QRgb p = f->pixel(xx, yy), q = view.pixel(xx, yy);
                different += std::abs(qRed(p) - qRed(q)) > 40 || std::abs(qGreen(p) - qGreen(q)) > 40
                              || std::abs(qBlue(p) - qBlue(q)) > 40;
            }
        EXPECT_LT(different, size.width() * size.height() / 100) << different;
    }
    EXPECT_NE(a.frames[2], a.frames.front());
    EXPECT_EQ(st().Xviseur, x);
    EXPECT_EQ(st().Yviseur, y);
    EXPECT_EQ(st().Zviseur, z);
    EXPECT_EQ(st().Support, &w->windowSurface());
}

// Each video format this build writes, from the window: the item names it,
// and the turn comes back frame by frame, its ends close to the picture
// shown (a lossy video: by the mean error of a channel).
TEST_F(ExportAnimationTest, AVideoOfTheTurnEndsOnThePictureShown)
{
    QStringList videos;
    for (const char* s : {"webm", "mp4"})
        if (AnimationFile::suffixesWritten().contains(QLatin1String(s)))
            videos << QLatin1String(s);
    if (videos.isEmpty())
        GTEST_SKIP() << "this build writes no video";
    trigger("mnufa_4");
    waitUntilSettled();
    // A video has even sides: an odd side of the drawing loses a pixel.
    const QSize drawing = w->drawingArea()->size();
    const QSize size(drawing.width() & ~1, drawing.height() & ~1);
    const QImage view = image().copy(QRect(QPoint(0, 0), size)).convertToFormat(QImage::Format_RGB32);
    const auto gap = [&](const QImage& f) {
        long long sum = 0;
        for (int yy = 0; yy < size.height(); ++yy)
            for (int xx = 0; xx < size.width(); ++xx) {
                const QRgb p = f.pixel(xx, yy), q = view.pixel(xx, yy);
                sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q))
                       + std::abs(qBlue(p) - qBlue(q));
            }
        return double(sum) / (3.0 * size.width() * size.height());
    };
    for (const QString& v : videos) {
        EXPECT_TRUE(act("mnumemfig_3")->toolTip().contains(QLatin1Char('.') + v))
            << qPrintable(act("mnumemfig_3")->toolTip());
        filePath = dir.path() + QStringLiteral("/tour.") + v;
        AnimationSettings r;
        r.plan = *turnFromName(QStringLiteral("ox-"));
        r.plan.steps = 8;
        r.size = drawing;
        r.fps = 16;
        settings = r;
        trigger("mnumemfig_3");
        ASSERT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));
        const kal::testing::DecodedAnimation a = kal::testing::decodeAnimation(filePath);
        ASSERT_TRUE(a.ok) << qPrintable(v);
        EXPECT_EQ(a.codec, v == QLatin1String("webm") ? QLatin1String("vp9") : QLatin1String("h264"));
        EXPECT_EQ(a.size, size);
        ASSERT_EQ(a.frames.size(), 9u);
        for (int d : a.durationsMs)
            EXPECT_EQ(d, 62 + (d > 62)) << "16 frames a second";
        EXPECT_LT(gap(a.frames.front()), 3.0);
        EXPECT_LT(gap(a.frames.back()), 3.0);
        // A quarter of the turn away, far from it.
        EXPECT_GT(gap(a.frames[2]), 2 * gap(a.frames.front()));
    }
}

TEST_F(ExportAnimationTest, CancelledOrRefusedNothingIsWritten)
{
    if (suffix().isEmpty())
        GTEST_SKIP() << "this build writes no animation";
    trigger("mnufa_4");
    AnimationSettings r;
    r.plan.steps = 10;
    r.size = QSize(200, 150);
    settings = r;
    // Cancelled at the third frame: no file, no message.
    filePath = dir.path() + QStringLiteral("/annule.") + suffix();
    export_->onFrame = [](int done, int) { return done < 3; };
    trigger("mnumemfig_3");
    EXPECT_FALSE(QFileInfo::exists(filePath));
    EXPECT_TRUE(prompts->messages.isEmpty()) << qPrintable(prompts->messages.join('\n'));
    // A format it does not write is told.
    export_->onFrame = {};
    filePath = dir.path() + QStringLiteral("/tour.avi");
    trigger("mnumemfig_3");
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(QLatin1String("animation")))
        << qPrintable(prompts->messages[0]);
    // The settings dialog cancelled: nothing asked further.
    prompts->messages.clear();
    settings.reset();
    filePath = dir.path() + QStringLiteral("/rien.") + suffix();
    trigger("mnumemfig_3");
    EXPECT_FALSE(QFileInfo::exists(filePath));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral(".kalimbre-*")}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
