// Pictures drawn by `kalimbre-cli render` at 1280 x 960, read back pixel by
// pixel: the shapes a reader of the picture relies on.

#include "platform/animationfile.h"
#include "platform/decodedanimation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Record {
    std::int16_t code;
    const char* text;
};

// The parameters file: ranges, parameter loops, counts and eye, direction and
// options, projection flags, pause; each a line of comma-separated values.
struct Params {
    const char* ranges = "-10,10,-10,10,-10,10";
    const char* loops = "0,6.283184,0.0628318,0,6.283184,0.0628318";
    const char* counts = "200,50,50,10,10,5";
    const char* view = "0.1,-10,-10,-5,0,0,1,0";
    // The projections, AxesVisibles (7th), AvecRayon, FondBlanc.
    const char* flags = "0,0,0,0,0,0,1,0,0";
    QByteArray text() const
    {
        return QByteArray(ranges) + "\n" + loops + "\n" + counts + "\n" + view + "\n" + flags
               + "\n0,0,#FALSE#\n";
    }
};

// Runs `kalimbre-cli render` on the given records (the first one unless
// `recordNumbers` says) at 1280 x 960 into dir/name, with the extra arguments;
// false when the tool failed.
bool renderFile(const QTemporaryDir& dir, const QString& name, const std::vector<Record>& records,
                bool plane, const Params& params, const std::vector<int>& recordNumbers,
                const QStringList& extra)
{
    const QString list = dir.filePath(QStringLiteral("Essai.lsu"));
    const QString mem = dir.filePath(QStringLiteral("mem.log"));
    {
        QFile f(list);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        for (const Record& r : records) {
            QByteArray b;
            b.append(char(r.code & 0xff));
            b.append(char((r.code >> 8) & 0xff));
            b.append(QByteArray(r.text).left(300));
            b.append(QByteArray(302 - b.size(), ' '));
            f.write(b);
        }
        QFile m(mem);
        if (!m.open(QIODevice::WriteOnly))
            return false;
        m.write(params.text());
    }
    QStringList args{QStringLiteral("render"), QStringLiteral("--list"), list,
                     QStringLiteral("--params"), mem, QStringLiteral("-o"), dir.filePath(name)};
    for (int n : recordNumbers)
        args << QStringLiteral("--record") << QString::number(n);
    if (plane)
        args << QStringLiteral("--plane");
    args << extra;
    QProcess p;
    p.start(QStringLiteral(KAL_CLI), args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        ADD_FAILURE() << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Pixel picture of the given records (the first one unless `recordNumbers` says),
// rendered at 1280 x 960; a null image when the tool failed.
QImage render(const std::vector<Record>& records, bool plane, const Params& params = {},
              std::vector<int> recordNumbers = {1}, const QStringList& extra = {})
{
    QTemporaryDir dir;
    if (!renderFile(dir, QStringLiteral("image.png"), records, plane, params, recordNumbers, extra))
        return {};
    return QImage(dir.filePath(QStringLiteral("image.png"))).convertToFormat(QImage::Format_RGB32);
}

// The default curve colour (red) as the smoothing leaves it on black.
bool isCurve(QRgb p)
{
    return qRed(p) >= 60 && qGreen(p) < 40 && qBlue(p) < 40;
}

int curvePixels(const QImage& img, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(img.height() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img.width() - 1, x1); ++x)
            n += isCurve(img.pixel(x, y));
    return n;
}

// The curve pixels of img with no curve pixel of reference at most one
// pixel away.
int curvePixelsAwayFrom(const QImage& img, const QImage& reference)
{
    int off = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isCurve(img.pixel(x, y)))
                off += curvePixels(reference, x - 1, y - 1, x + 1, y + 1) == 0;
    return off;
}

// The plane frame of a 1280 x 960 picture with the ranges [-10, 10]: x from
// 100 to 17700 twips, y from 50 to 13650 (15 twips a pixel).
struct PlaneFrame {
    double left = 100 / 15.0, right = 17700 / 15.0, top = 50 / 15.0, bottom = 13650 / 15.0;
    double px(double x) const { return left + (x + 10) / 20 * (right - left); }
    double py(double y) const { return top + (10 - y) / 20 * (bottom - top); }
};

} // namespace

TEST(Pictures, CloudsAreSetsOfPoints)
{
    const PlaneFrame f;
    // The annulus: nothing at its centre, points all around at radius 1.5.
    const QImage annulus = render({{14, "1<X^2+Y^2<4"}}, true);
    ASSERT_FALSE(annulus.isNull());
    const int cx = int(f.px(0)), cy = int(f.py(0));
    EXPECT_EQ(curvePixels(annulus, cx - 15, cy - 15, cx + 15, cy + 15), 0);
    // (The rows of the grid are 0.4 apart, 18 pixels; the angles keep off
    // the axes, which the points cross.)
    for (double a : {0.5, 1.0, 2.2, 2.7, 3.7, 4.2, 5.3, 5.8}) {
        const int x = int(f.px(1.5 * std::cos(a))), y = int(f.py(1.5 * std::sin(a)));
        EXPECT_GT(curvePixels(annulus, x - 4, y - 10, x + 4, y + 10), 0) << a;
    }

    // Two strips, with nothing between them, from the top to the bottom.
    const QImage strips = render({{14, "1<X^2<4"}}, true);
    ASSERT_FALSE(strips.isNull());
    EXPECT_EQ(curvePixels(strips, int(f.px(-0.8)), 0, int(f.px(0.8)), 959), 0);
    EXPECT_EQ(curvePixels(strips, 0, 0, int(f.px(-2.2)), 959), 0);
    for (double x : {-1.5, 1.5}) {
        EXPECT_GT(curvePixels(strips, int(f.px(x)) - 3, int(f.top), int(f.px(x)) + 3,
                              int(f.top) + 8), 0) << x;
        EXPECT_GT(curvePixels(strips, int(f.px(x)) - 3, int(f.bottom) - 8, int(f.px(x)) + 3,
                              int(f.bottom)), 0) << x;
    }

    // Without the continuous trace every point is a dot of 2 x 2 pixels at least.
    Params dots;
    dots.view = "0.1,-10,-10,-5,0,0,0,0";
    // The dot probed lies on the x axis, which is drawn above the points.
    dots.flags = "0,0,0,0,0,0,0,0,0";
    const QImage dotted = render({{14, "1<X^2+Y^2<4"}}, true, dots);
    ASSERT_FALSE(dotted.isNull());
    const int x = int(std::lround(f.px(1.5))), y = int(std::lround(f.py(0)));
    int best = 0;
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
            const int n = curvePixels(dotted, x + dx, y + dy, x + dx + 1, y + dy + 1);
            best = std::max(best, n);
        }
    EXPECT_EQ(best, 4);
}

TEST(Pictures, CurvesReachEveryFrameEdgeWithoutJoiningBranches)
{
    const PlaneFrame f;
    const int axis = int(std::lround(f.py(0)));
    // 1/X: as much of it below the x axis as above.
    const QImage inverse = render({{0, "y=1/X"}}, true);
    ASSERT_FALSE(inverse.isNull());
    const int above = curvePixels(inverse, 0, 0, 1279, axis - 3);
    const int below = curvePixels(inverse, 0, axis + 3, 1279, 959);
    ASSERT_GT(above, 500);
    EXPECT_NEAR(double(below) / above, 1.0, 0.05) << above << " " << below;

    // TAN(X): every branch runs from the bottom edge to the top edge, and no
    // column holds pixels near both edges (a line joining two branches).
    const QImage tan = render({{0, "y=TAN(X)"}}, true);
    ASSERT_FALSE(tan.isNull());
    const int band = int(0.02 * (f.bottom - f.top));
    const double poles[] = {-3 * M_PI, -2 * M_PI, -M_PI, 0, M_PI, 2 * M_PI, 3 * M_PI};
    for (double k : poles) {
        // The branch between the poles k - pi/2 and k + pi/2.
        const int x0 = int(f.px(std::max(-10.0, k - M_PI / 2))) + 1;
        const int x1 = int(f.px(std::min(10.0, k + M_PI / 2))) - 1;
        if (k - M_PI / 2 > -10)
            EXPECT_GT(curvePixels(tan, x0, int(f.bottom) - band, x1, int(f.bottom)), 0) << k;
        if (k + M_PI / 2 < 10)
            EXPECT_GT(curvePixels(tan, x0, int(f.top), x1, int(f.top) + band), 0) << k;
    }
    for (int x = 0; x < 1280; ++x) {
        const bool nearTop = curvePixels(tan, x, 0, x, int(0.1 * 960)) > 0;
        const bool nearBottom = curvePixels(tan, x, int(0.9 * 960), x, 959) > 0;
        EXPECT_FALSE(nearTop && nearBottom) << "column " << x;
    }
}

namespace {

// The plane frame of a 1280 x 960 picture (as PlaneFrame) for the ranges
// [x0, x1] x [y0, y1].
struct RangedFrame {
    double x0, x1, y0, y1;
    PlaneFrame f;
    double px(double x) const { return f.left + (x - x0) / (x1 - x0) * (f.right - f.left); }
    double py(double y) const { return f.top + (y1 - y) / (y1 - y0) * (f.bottom - f.top); }
};

} // namespace

// Between two samples that straddle a pole the curve is not joined across
// it: nothing is drawn on the pole's column in the middle of the picture,
// and each branch runs on up to the frame edge next to the pole.
TEST(Pictures, PolesBetweenTwoSamplesLiftThePenAndBothBranchesReachTheEdge)
{
    struct Case {
        const char* formula;
        const char* ranges;
        const char* counts;
        RangedFrame frame;
        std::vector<double> poles;
        bool leftGoesUp; // the branch on the left of a pole rises toward it
        double reach;    // how far from a pole its branches meet the frame edge
    };
    const double h = M_PI / 2;
    const Case cases[] = {
        {"y=TAN(X)", "-10,10,-50,50,-10,10", "200,50,50,10,10,5", {-10, 10, -50, 50},
         {-5 * h, -3 * h, -h, h, 3 * h, 5 * h}, true, 0.02},
        {"y=1/X", "-5,5,-10,10,-10,10", "21,50,50,10,10,5", {-5, 5, -10, 10}, {0}, false, 0.1},
        {"y=1/X", "-5,5,-10,10,-10,10", "20,50,50,10,10,5", {-5, 5, -10, 10}, {0}, false, 0.1},
        {"y=-1/(X-0.3)^3", "-5,5,-10,10,-10,10", "35,50,50,10,10,5", {-5, 5, -10, 10}, {0.3},
         true, 0.47},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.formula << " " << c.counts);
        Params p;
        p.ranges = c.ranges;
        p.counts = c.counts;
        const QImage img = render({{0, c.formula}}, true, p);
        ASSERT_FALSE(img.isNull());
        const RangedFrame& f = c.frame;
        const int top = int(f.f.top), bottom = int(f.f.bottom);
        const int band = int(0.03 * (bottom - top));
        for (double pole : c.poles) {
            SCOPED_TRACE(pole);
            const int x = int(std::lround(f.px(pole)));
            // The middle half of the picture's height, on the pole's column.
            EXPECT_EQ(curvePixels(img, x - 1, int(f.py(f.y1 / 2)), x + 1, int(f.py(f.y0 / 2))), 0);
            const int edgeLeft = c.leftGoesUp ? top : bottom - band;
            const int edgeRight = c.leftGoesUp ? bottom - band : top;
            const int l = int(f.px(pole - c.reach)) - 3, r = int(f.px(pole + c.reach)) + 3;
            EXPECT_GT(curvePixels(img, l, edgeLeft, x - 1, edgeLeft + band), 0);
            EXPECT_GT(curvePixels(img, x + 1, edgeRight, r, edgeRight + band), 0);
        }
    }
}

// A sawtooth on a coarse sampling: each tooth ends at its jump, the pen
// lifted there, instead of a slanted line joining the teeth.
TEST(Pictures, AJumpBetweenTwoSamplesIsNotJoined)
{
    const PlaneFrame f;
    const QImage img = render({{0, "y=X-ENT(X)"}}, true);
    ASSERT_FALSE(img.isNull());
    for (int k = -9; k <= 9; ++k) {
        if (k == 0)
            continue; // the y axis and its marks
        const int x = int(std::lround(f.px(k)));
        EXPECT_EQ(curvePixels(img, x - 1, int(f.py(0.8)), x + 1, int(f.py(0.2))), 0) << k;
        // Both sides of the jump drawn up to it.
        EXPECT_GT(curvePixels(img, x - 12, int(f.py(1.0)) - 2, x, int(f.py(0.85))), 0) << k;
        EXPECT_GT(curvePixels(img, x, int(f.py(0.2)), x + 12, int(f.py(0.05))), 0) << k;
    }
}

// Steep but continuous curves on coarse samplings stay joined: every row the
// curve crosses holds ink near it.
TEST(Pictures, SteepContinuousCurvesStayJoined)
{
    struct Case {
        const char* formula;
        const char* ranges;
        const char* counts;
        RangedFrame frame;
        double (*fn)(double);
        double xa, xb; // the curve is traced between these
    };
    const Case cases[] = {
        {"y=X^3", "-10,10,-10,10,-10,10", "10,50,50,10,10,5", {-10, 10, -10, 10},
         [](double x) { return x * x * x; }, -2.1, 2.1},
        {"y=ATN(50*(X-1))", "-5,5,-5,5,-10,10", "24,50,50,10,10,5", {-5, 5, -5, 5},
         [](double x) { return std::atan(50 * (x - 1)); }, 0.5, 1.5},
        {"y=20*SIN(X*X)", "-10,10,-25,25,-10,10", "60,50,50,10,10,5", {-10, 10, -25, 25},
         [](double x) { return 20 * std::sin(x * x); }, 1.2, 1.9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.formula);
        Params p;
        p.ranges = c.ranges;
        p.counts = c.counts;
        const QImage img = render({{0, c.formula}}, true, p);
        ASSERT_FALSE(img.isNull());
        const RangedFrame& f = c.frame;
        const double ya = c.fn(c.xa), yb = c.fn(c.xb);
        const int r0 = int(f.py(std::max(ya, yb))) + 2, r1 = int(f.py(std::min(ya, yb))) - 2;
        const int x0 = int(f.px(c.xa)) - 2, x1 = int(f.px(c.xb)) + 2;
        const int axis = int(std::lround(f.py(0)));
        for (int row = r0; row <= r1; ++row) {
            if (row >= axis - 4 && row <= axis + 20)
                continue; // the x axis, its marks and numbers
            EXPECT_GT(curvePixels(img, x0, row, x1, row), 0) << "row " << row;
        }
    }
}

namespace {

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

Box curveBox(const QImage& img)
{
    Box b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (isCurve(img.pixel(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

int pixelsWhere(const QImage& img, bool (*test)(QRgb))
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += test(img.pixel(x, y));
    return n;
}

bool isAxis(QRgb p)
{
    return qRed(p) > 100 && qGreen(p) > 100 && qBlue(p) > 100;
}

// The eye at (x, y, z) looking along (dx, dy, dz).
Params eye(const char* position, const char* direction)
{
    static std::vector<QByteArray> keep;
    keep.push_back(QByteArray("200,50,50,") + position);
    Params p;
    p.counts = keep.back().constData();
    keep.push_back(QByteArray("0.1,") + direction + ",0,0,1,0");
    p.view = keep.back().constData();
    return p;
}

constexpr Record Sphere{2, "x=5COS(A)COS(T)][y=5COS(A)SIN(T)][z=5SIN(A)"};

} // namespace

TEST(Pictures, UndefinedStretchOfASpaceCurveLeavesAGap)
{
    // z is undefined for t in [2, 4]: what is drawn is part of the whole helix.
    const QImage whole = render({{1, "x=5COS(T)][y=5SIN(T)][z=T"}}, false);
    const QImage gap = render({{1, "x=5COS(T)][y=5SIN(T)][z=T+0*LN((T-2)*(T-4))"}}, false);
    ASSERT_FALSE(whole.isNull());
    ASSERT_FALSE(gap.isNull());
    int drawn = 0, off = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            if (isCurve(gap.pixel(x, y))) {
                ++drawn;
                off += curvePixels(whole, x - 1, y - 1, x + 1, y + 1) == 0;
            }
    EXPECT_GT(drawn, 300);
    EXPECT_EQ(off, 0);
    EXPECT_LT(drawn, pixelsWhere(whole, isCurve) * 0.8);
}

namespace {

// The column of the picture the z axis stands on (seen upright), with the
// first and last rows it covers: the column holding the most pixels of the
// grey axes. Empty (negative) when there are none.
struct AxisColumn {
    int x = -1, top = -1, bottom = -1;
};

bool isAxisGrey(QRgb p)
{
    return qRed(p) > 90 && std::abs(qRed(p) - qGreen(p)) < 16 && std::abs(qGreen(p) - qBlue(p)) < 16;
}

AxisColumn zAxisColumn(const QImage& img)
{
    AxisColumn a;
    int best = 0;
    for (int x = 0; x < img.width(); ++x) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            n += isAxisGrey(img.pixel(x, y));
        if (n > best) {
            best = n;
            a.x = x;
        }
    }
    for (int y = 0; a.x >= 0 && y < img.height(); ++y)
        if (isAxisGrey(img.pixel(a.x, y))) {
            if (a.top < 0)
                a.top = y;
            a.bottom = y;
        }
    return a;
}

// A space curve in the plane y = 0 with a pole on the z axis, seen from an
// eye over the plane x = 0 looking at the origin: the pole's asymptote
// stands on the z axis's column. Nothing of the curve is on that column
// around the middle of the axis (a line across the pole would cross it
// there; the rows of the other axes and their end marks aside), and the
// branches run on along the asymptote up to the top and the bottom of the
// picture.
void expectPoleNotJoined(const QImage& img)
{
    const AxisColumn a = zAxisColumn(img);
    ASSERT_GE(a.x, 0);
    const int quarter = (a.bottom - a.top) / 4;
    ASSERT_GT(quarter, 20);
    int rows = 0;
    for (int y = a.top + 3 * quarter / 2; y <= a.bottom - 3 * quarter / 2; ++y) {
        bool mark = false;
        for (int d = 2; d <= 4; ++d)
            mark = mark || isAxisGrey(img.pixel(a.x - d, y)) || isAxisGrey(img.pixel(a.x + d, y));
        if (mark)
            continue;
        ++rows;
        EXPECT_EQ(curvePixels(img, a.x - 1, y, a.x + 1, y), 0) << "row " << y;
    }
    EXPECT_GT(rows, quarter / 2);
    const int near = img.width() / 40;
    int highest = img.height(), lowest = -1;
    for (int y = 0; y < img.height(); ++y)
        if (curvePixels(img, a.x - near, y, a.x + near, y) > 0) {
            highest = std::min(highest, y);
            lowest = y;
        }
    EXPECT_LT(highest, img.height() / 40);
    EXPECT_GT(lowest, img.height() * 17 / 20);
}

} // namespace

// Space curves of t with a pole between two samples lying inside the frame
// (x = t, y = 0, z = 1/t at t = -0.3 and 0.3; z = TAN(t) at pi/2 -+ 0.15):
// no line across the pole from the viewpoints that show it face on, nor
// on the frames of a turn drawn from the points kept at the first picture.
TEST(Pictures, SpaceCurvesAreNotJoinedAcrossTheirPoles)
{
    struct Case {
        const char* text;
        const char* loops;
    };
    const Case cases[] = {
        {"x=f1(t)=T][y=f2(t)=0][z=f3(t)=1/T", "-2.7,2.8,0.6,-2.7,2.8,0.6"},
        {"x=f1(t)=T-P/2][y=f2(t)=0][z=f3(t)=TAN(T)", "0.2208,2.9,0.3,0.2208,2.9,0.3"},
    };
    // The eye (counts line) and its direction toward the origin (view line).
    const std::pair<const char*, const char*> eyes[] = {
        {"200,50,50,0,-20,6", "0.1,0,20,-6,0,0,1,0"},
        {"200,50,50,0,-20,0", "0.1,0,20,0,0,0,1,0"},
        {"200,50,50,0,16,-9", "0.1,0,-16,9,0,0,1,0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (const auto& [counts, view] : eyes) {
            SCOPED_TRACE(counts);
            Params p;
            p.loops = c.loops;
            p.counts = counts;
            p.view = view;
            const QImage img = render({{1, c.text}}, false, p);
            ASSERT_FALSE(img.isNull());
            expectPoleNotJoined(img);
        }
    }
}

TEST(Pictures, SpaceCurvesAreNotJoinedAcrossTheirPolesWhileTheViewTurns)
{
    const QStringList written = kal::AnimationFile::suffixesWritten();
    QString suffix;
    for (const char* lossless : {"gif"})
        if (written.contains(QLatin1String(lossless)))
            suffix = QLatin1String(lossless);
    if (suffix.isEmpty())
        GTEST_SKIP() << "no lossless animation format in this build";
    const char* texts[] = {"x=f1(t)=T][y=f2(t)=0][z=f3(t)=1/T",
                           "x=f1(t)=T-P/2][y=f2(t)=0][z=f3(t)=TAN(T)"};
    const char* loops[] = {"-2.7,2.8,0.6,-2.7,2.8,0.6", "0.2208,2.9,0.3,0.2208,2.9,0.3"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(texts[i]);
        QTemporaryDir dir;
        Params p;
        p.loops = loops[i];
        p.counts = "200,50,50,0,-20,6";
        p.view = "0.1,0,20,-6,0,0,1,0";
        const QString name = QStringLiteral("tour.") + suffix;
        ASSERT_TRUE(renderFile(dir, name, {{1, texts[i]}}, false, p, {1},
                               {QStringLiteral("--size"), QStringLiteral("960x720"),
                                QStringLiteral("--tour"), QStringLiteral("oz+"),
                                QStringLiteral("--images"), QStringLiteral("12")}));
        const kal::testing::DecodedAnimation a = kal::testing::decodeAnimation(dir.filePath(name));
        ASSERT_TRUE(a.ok);
        ASSERT_EQ(a.frames.size(), 13u);
        // About Oz the z axis stays on its column; every 30 degrees, the
        // frames that show the plane y = 0 less obliquely than 60 degrees.
        for (int k : {0, 1, 5, 6, 7, 11, 12}) {
            SCOPED_TRACE(k);
            expectPoleNotJoined(a.frames[std::size_t(k)]);
        }
    }
}

TEST(Pictures, SpaceKeepsItsProportionsFromEveryViewpoint)
{
    struct Case { const char* position; const char* direction; };
    const Case views[] = {
        {"10,10,5", "-10,-10,-5"}, // the default view
        {"0,0,25", "0,0,-1"},      // from the top
        {"25,0,0", "-1,0,0"},      // along an axis
        {"0,-25,0", "0,1,0"},
    };
    for (const Case& v : views) {
        SCOPED_TRACE(v.position);
        // Short axes, whose red end rings lie over the sphere.
        Params p = eye(v.position, v.direction);
        p.ranges = "-2,2,-2,2,-2,2";
        const QImage img = render({Sphere}, false, p);
        ASSERT_FALSE(img.isNull());
        // The sphere is drawn whole and round.
        const Box b = curveBox(img);
        ASSERT_GT(b.width(), 50);
        EXPECT_NEAR(double(b.width()) / b.height(), 1.0, 0.02) << b.width() << "x" << b.height();
        // The axes of the full frame are drawn.
        const QImage axes = render({{9, "Point:[A(0,0,0)]"}}, false, eye(v.position, v.direction));
        ASSERT_FALSE(axes.isNull());
        EXPECT_GT(pixelsWhere(axes, isAxis), 1000);
    }
}

TEST(Pictures, NothingBehindTheEyeIsDrawn)
{
    // At (30, 0, 0) looking away from the origin: the sphere and the axes are
    // behind the eye.
    const QImage away = render({Sphere}, false, eye("30,0,0", "1,0,0"));
    ASSERT_FALSE(away.isNull());
    EXPECT_EQ(pixelsWhere(away, isCurve), 0);
    EXPECT_EQ(pixelsWhere(away, isAxis), 0);
    // From the default eye the corners of the plane x + y + z = 100 are all
    // behind it, and so is the triangle they make: nothing is added to the
    // axes (whose ends carry red rings).
    const QImage plane = render({{7, "Plan:[X+Y+Z-100=0]"}}, false);
    const QImage axes = render({{9, "Point:[A(0,0,0)]"}}, false);
    ASSERT_FALSE(plane.isNull());
    ASSERT_FALSE(axes.isNull());
    EXPECT_EQ(pixelsWhere(plane, isCurve), pixelsWhere(axes, isCurve));
}

TEST(Pictures, CloseViewsAndEyesInsideTheFrameDraw)
{
    // A circle of radius 1 square to the view, its centre on the view axis:
    // a ring around the middle of the picture (17800 x 13600 twips, one unit
    // of the picture plane 6800 twips), whatever the axis feet of its points.
    struct Case {
        const char* position;
        const char* direction;
        const char* circle;
        double distance;
    };
    const Case cases[] = {
        {"8,-5,0", "0,1,0", "x=8+COS(T)][y=0*T][z=SIN(T)", 5},
        {"0,0,0", "1,0,0", "x=5+0*T][y=COS(T)][z=SIN(T)", 5},
        {"2,1,1", "1,0,0", "x=6+0*T][y=1+COS(T)][z=1+SIN(T)", 4},
    };
    const double cx = 8900 / 15.0, cy = 6800 / 15.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const QImage img = render({{1, c.circle}}, false, eye(c.position, c.direction));
        ASSERT_FALSE(img.isNull());
        const double r = 6800 / c.distance / 15;
        for (int k = 0; k < 12; ++k) {
            const double a = k * 0.5236 + 0.2;
            const int x = int(cx + r * std::cos(a)), y = int(cy + r * std::sin(a));
            EXPECT_GT(curvePixels(img, x - 3, y - 3, x + 3, y + 3), 0) << a;
        }
        EXPECT_EQ(curvePixels(img, int(cx - r / 2), int(cy - r / 2), int(cx + r / 2),
                              int(cy + r / 2)), 0);
    }
    // Inside a sphere of radius 5: its curves fill the picture.
    const QImage inside = render({Sphere}, false, eye("0.5,0.2,0.1", "1,0.3,0.2"));
    ASSERT_FALSE(inside.isNull());
    EXPECT_GT(pixelsWhere(inside, isCurve), 10000);
    for (int qx = 0; qx < 2; ++qx)
        for (int qy = 0; qy < 2; ++qy)
            EXPECT_GT(curvePixels(inside, qx * 590, qy * 450, qx * 590 + 590, qy * 450 + 450), 500)
                << qx << qy;
}

TEST(Pictures, AScaledSceneGivesTheSamePicture)
{
    // A helix, the frame and the eye at scale 1 and scaled alike: the curve
    // lies on the same pixels.
    struct Scale {
        const char* ranges;
        const char* position;
        const char* helix;
    };
    const Scale scales[] = {
        {"-10,10,-10,10,-10,10", "10,10,5", "x=5COS(T)][y=5SIN(T)][z=T"},
        {"-1E6,1E6,-1E6,1E6,-1E6,1E6", "1E5,1E5,5E4", "x=5E4*COS(T)][y=5E4*SIN(T)][z=1E4*T"},
        {"-1E7,1E7,-1E7,1E7,-1E7,1E7", "1E6,1E6,5E5", "x=5E5*COS(T)][y=5E5*SIN(T)][z=1E5*T"},
    };
    QImage reference;
    int total = 0;
    for (const Scale& sc : scales) {
        SCOPED_TRACE(sc.position);
        Params p = eye(sc.position, "-10,-10,-5");
        p.ranges = sc.ranges;
        const QImage img = render({{1, sc.helix}}, false, p);
        ASSERT_FALSE(img.isNull());
        if (reference.isNull()) {
            reference = img;
            total = pixelsWhere(img, isCurve);
            ASSERT_GT(total, 1000);
            continue;
        }
        const int off = curvePixelsAwayFrom(img, reference);
        // (The numbers at the axis ends, other texts over the same red
        // rings, leave a few pixels of difference.)
        EXPECT_LT(off, 10) << "of " << total;
        EXPECT_NEAR(pixelsWhere(img, isCurve), total, total / 100);
    }
}

TEST(Pictures, LargeValuesAreCoordinatesLikeAnyOther)
{
    // Values of 1000000000 and beyond are drawn where they lie, cut at the
    // frame: EXP(X) where it rises to 10^13, y = X across a frame of 10^10.
    struct Frame {
        double xmin, xmax, ymin, ymax;
        double px(double x) const { return (100 + (x - xmin) / (xmax - xmin) * 17600) / 15; }
        double py(double y) const { return (50 + (ymax - y) / (ymax - ymin) * 13600) / 15; }
    };
    {
        SCOPED_TRACE("EXP(X)");
        const Frame f{0, 30, 0, 1e13};
        Params p;
        p.ranges = "0,30,0,1E13,-10,10";
        const QImage img = render({{0, "y=EXP(X)"}}, true, p);
        ASSERT_FALSE(img.isNull());
        for (double v : {1e12, 2e12, 4e12, 6e12, 8e12, 9.5e12}) {
            const int row = int(std::lround(f.py(v))), col = int(std::lround(f.px(std::log(v))));
            EXPECT_GT(curvePixels(img, col - 4, row - 1, col + 4, row + 1), 0) << v;
        }
        // Nothing else above the x axis's neighbourhood: each row of the
        // upper part holds the curve only near x = ln y.
        for (int row = int(f.py(9.9e12)); row < int(f.py(5e11)); ++row) {
            const double y = f.ymax - (row * 15.0 - 50) / 13600 * (f.ymax - f.ymin);
            const int col = int(std::lround(f.px(std::log(y))));
            EXPECT_EQ(curvePixels(img, 0, row, col - 6, row) + curvePixels(img, col + 6, row, 1279, row), 0)
                << "row " << row;
        }
    }
    {
        SCOPED_TRACE("y = X");
        const Frame f{-5e9, 5e9, -5e9, 5e9};
        Params p;
        p.ranges = "-5E9,5E9,-5E9,5E9,-10,10";
        const QImage img = render({{0, "y=X"}}, true, p);
        ASSERT_FALSE(img.isNull());
        for (double x = -4.95e9; x <= 4.95e9; x += 0.1e9) {
            const int col = int(std::lround(f.px(x))), row = int(std::lround(f.py(x)));
            EXPECT_GT(curvePixels(img, col - 1, row - 3, col + 1, row + 3), 0) << x;
        }
    }
}

TEST(Pictures, AHelixOfCoordinatesBeyond1E9IsTheHelixAtScale1)
{
    // Coordinates of 1000000000 and beyond are coordinates like any other:
    // the scene scaled by 10^9 and by 10^10 draws the helix of scale 1 (no
    // axes, whose end numbers differ with the scale).
    struct Scale {
        const char* ranges;
        const char* position;
        const char* helix;
    };
    const Scale scales[] = {
        {"-10,10,-10,10,-10,10", "10,10,5", "x=5COS(T)][y=5SIN(T)][z=T"},
        {"-1E10,1E10,-1E10,1E10,-1E10,1E10", "1E10,1E10,5E9", "x=5E9*COS(T)][y=5E9*SIN(T)][z=1E9*T"},
        {"-1E11,1E11,-1E11,1E11,-1E11,1E11", "1E11,1E11,5E10",
         "x=5E10*COS(T)][y=5E10*SIN(T)][z=1E10*T"},
    };
    QImage reference;
    int total = 0;
    for (const Scale& sc : scales) {
        SCOPED_TRACE(sc.position);
        Params p = eye(sc.position, "-10,-10,-5");
        p.ranges = sc.ranges;
        const QImage img = render({{1, sc.helix}}, false, p, {1}, {QStringLiteral("--sans-axes")});
        ASSERT_FALSE(img.isNull());
        if (reference.isNull()) {
            reference = img;
            total = pixelsWhere(img, isCurve);
            ASSERT_GT(total, 1000);
            continue;
        }
        const int off = curvePixelsAwayFrom(img, reference);
        EXPECT_LT(off, 3) << "of " << total;
        EXPECT_NEAR(pixelsWhere(img, isCurve), total, total / 200);
    }
}

TEST(Pictures, PlaneThroughTheOriginShowsItsOutline)
{
    for (const Record& r : {Record{7, "Plan:[X+Y+Z=0]"}, Record{7, "Plan:[X+Y=0]"},
                            Record{6, "Plan:[M(0,0,0)][u(1,0,0)][v(0,1,-1)]"}}) {
        const QImage img = render({r}, false);
        ASSERT_FALSE(img.isNull());
        const Box b = curveBox(img);
        EXPECT_GT(pixelsWhere(img, isCurve), 1000) << r.text;
        EXPECT_GT(b.width(), 400) << r.text;
        EXPECT_GT(b.height(), 400) << r.text;
    }
}

TEST(Pictures, OrthonormalFrameShowsTheWholeRange)
{
    // x from 5 to 15, y from -10 to 10, equal scales: the x range is 10 y
    // units wide (453 pixels), in the middle of the frame.
    Params p;
    p.ranges = "5,15,-10,10,-10,10";
    p.view = "0.1,-10,-10,-5,0,1,1,0";
    const QImage img = render({{0, "y=X-10"}}, true, p);
    ASSERT_FALSE(img.isNull());
    const PlaneFrame f;
    const Box b = curveBox(img);
    const double unit = (f.bottom - f.top) / 20;
    EXPECT_NEAR(b.width(), 10 * unit, 3);
    EXPECT_NEAR((b.left + b.right) / 2.0, (f.left + f.right) / 2, 3);
}

// --- Surfaces in depth ------------------------------------------------------

namespace {

QStringList rendering(const char* mode)
{
    return {QStringLiteral("--rendu"), QString::fromLatin1(mode)};
}

// The default view without the axes, whose lines cross the sphere.
Params withoutAxes()
{
    Params p;
    p.flags = "0,0,0,0,0,0,0,0,0";
    return p;
}

constexpr Record Torus{2, "x=(6+2COS(T))COS(A)][y=(6+2COS(T))SIN(A)][z=2SIN(T)"};
// Four turns around the tube of the torus, a little outside it.
constexpr Record Spiral{1, "x=(6+2.3COS(4T))COS(T)][y=(6+2.3COS(4T))SIN(T)][z=2.3SIN(4T)"};

} // namespace

TEST(DepthPictures, HiddenLinesKeepOnlyTheFrontCurvesOfASphere)
{
    const QImage wireframe = render({Sphere}, false, withoutAxes());
    const QImage cache = render({Sphere}, false, withoutAxes(), {1}, rendering("cache"));
    ASSERT_FALSE(wireframe.isNull());
    ASSERT_FALSE(cache.isNull());
    // The same outline...
    const Box a = curveBox(wireframe), b = curveBox(cache);
    EXPECT_NEAR(a.width(), b.width(), 4);
    EXPECT_NEAR(a.height(), b.height(), 4);
    // ...and inside it the curves of the front half only: each of them is a
    // curve of the wire frame, the back ones are gone.
    int keptOnes = 0, elsewhere = 0;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 1280; ++x)
            if (isCurve(cache.pixel(x, y))) {
                ++keptOnes;
                elsewhere += curvePixels(wireframe, x - 1, y - 1, x + 1, y + 1) == 0;
            }
    EXPECT_GT(keptOnes, 1000);
    EXPECT_LT(keptOnes, pixelsWhere(wireframe, isCurve) * 0.7);
    EXPECT_LE(elsewhere, keptOnes / 100);
}

TEST(DepthPictures, AShadedSphereIsBrightestWhereItFacesTheEye)
{
    const QImage img = render({Sphere}, false, withoutAxes(), {1}, rendering("eclaire"));
    ASSERT_FALSE(img.isNull());
    const Box b = curveBox(img);
    ASSERT_GT(b.width(), 100);
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0, r = b.width() / 2.0;
    // Mean red of the disc between two fractions of the radius.
    const auto redPart = [&](double de, double a) {
        double somme = 0;
        int n = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = b.left; x <= b.right; ++x) {
                const double d = std::hypot(x - cx, y - cy) / r;
                if (d >= de && d < a) {
                    somme += qRed(img.pixel(x, y));
                    ++n;
                }
            }
        return n ? somme / n : 0.0;
    };
    const double centre = redPart(0, 0.2), midpoint = redPart(0.45, 0.55), border = redPart(0.85, 0.95);
    EXPECT_GT(centre, 150);
    EXPECT_GT(centre, midpoint + 10);
    EXPECT_GT(midpoint, border + 20);
    // Shaded, not wire: the faces fill the disc.
    EXPECT_GT(redPart(0.85, 0.95), 30);
}

TEST(DepthPictures, ALitSphereLeavesNoSeamBetweenItsFaces)
{
    const QImage img = render({Sphere}, false, withoutAxes(), {1}, rendering("eclaire"));
    ASSERT_FALSE(img.isNull());
    const Box b = curveBox(img);
    ASSERT_GT(b.width(), 100);
    const double cx = (b.left + b.right + 1) / 2.0, cy = (b.top + b.bottom + 1) / 2.0;
    const double r = (b.width() + b.height()) / 4.0;
    // No pixel of the black background between the faces inside the disc.
    int blacks = 0, inside = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x)
            if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) < r - 2) {
                ++inside;
                blacks += (img.pixel(x, y) & 0xffffff) == 0;
            }
    EXPECT_GT(inside, 10000);
    EXPECT_EQ(blacks, 0);
}

TEST(DepthPictures, TheOutlineOfALitSurfaceIsSmooth)
{
    // A saddle of 200 x 200 curves seen from afar: its faces are a few
    // pixels, and its outline is that of the faces.
    Params p;
    p.loops = "-5,5,0.0502513,-5,5,0.0502513";
    p.counts = "200,200,200,20,15,12";
    p.view = "0.1,-20,-15,-12,0,0,1,0";
    p.flags = "0,0,0,0,0,0,0,0,0";
    const QImage img = render({{2, "x=A][y=T][z=A*T/5"}}, false, p, {1}, rendering("eclaire"));
    ASSERT_FALSE(img.isNull());
    const auto lit = [](QRgb q) { return (q & 0xffffff) != 0; };
    Box b;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (lit(img.pixel(x, y))) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    ASSERT_GT(b.height(), 100);
    // Its left side, from the top corner down to the left one, is straight.
    // Read from the shades of each row, where the side crosses the row
    // (the dark share of the pixels around the outermost lit one) follows
    // the straight line within a tenth of a pixel; whole-pixel steps under
    // the smoothed edge line leave it 0.15 pixel away on average.
    std::vector<int> first(std::size_t(img.height()), -1);
    int corner = b.top;
    for (int y = b.top; y <= b.bottom; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        int g = b.left;
        while (g < b.right && !lit(line[g]))
            ++g;
        first[std::size_t(y)] = g;
        if (g < first[std::size_t(corner)])
            corner = y;
    }
    ASSERT_GT(corner - b.top, 100);
    std::vector<std::pair<double, double>> side; // row, crossing
    for (int y = b.top + (corner - b.top) / 5; y < corner - (corner - b.top) / 5; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        const int g = first[std::size_t(y)];
        double full = 0;
        for (int x = g + 4; x < g + 8; ++x)
            full += qRed(line[x]) / 4.0;
        double x = g - 2;
        for (int k = g - 2; k < g + 4; ++k)
            x += 1 - std::min(1.0, qRed(line[k]) / full);
        side.emplace_back(y, x);
    }
    double my = 0, mx = 0;
    for (const auto& [y, x] : side) {
        my += y / double(side.size());
        mx += x / double(side.size());
    }
    double syx = 0, syy = 0;
    for (const auto& [y, x] : side) {
        syx += (y - my) * (x - mx);
        syy += (y - my) * (y - my);
    }
    const double slope = syx / syy;
    double deviation = 0;
    for (const auto& [y, x] : side)
        deviation += std::pow(x - mx - slope * (y - my), 2) / double(side.size());
    EXPECT_LT(std::sqrt(deviation), 0.12);
}

TEST(DepthPictures, TheWireFrameIsTheDefault)
{
    const std::vector<Record> twoCurves = {Sphere, {15, "Z-1<X^2+Y^2<Z-0.5"}};
    const QImage bare = render(twoCurves, false, {}, {1, 2});
    const QImage wireframe = render(twoCurves, false, {}, {1, 2}, rendering("fil"));
    ASSERT_FALSE(bare.isNull());
    EXPECT_EQ(bare, wireframe);
}

TEST(DepthPictures, AHelixAroundATorusIsHiddenWhereTheTorusIsInFront)
{
    Params p = withoutAxes();
    p.loops = "0,6.283184,0.0314159,0,6.283184,0.0628318";
    const QImage spiral = render({Spiral}, false, p);
    ASSERT_FALSE(spiral.isNull());
    // The share of the helix that shows over the torus alone.
    const auto visible = [&](const char* mode) {
        const QImage torusPicture = render({Torus, Spiral}, false, p, {1}, rendering(mode));
        const QImage pair = render({Torus, Spiral}, false, p, {1, 2}, rendering(mode));
        int n = 0, noticed = 0;
        for (int y = 0; y < 960; ++y)
            for (int x = 0; x < 1280; ++x)
                if (isCurve(spiral.pixel(x, y))) {
                    ++n;
                    noticed += pair.pixel(x, y) != torusPicture.pixel(x, y);
                }
        return n ? double(noticed) / n : 0.0;
    };
    const double wireframe = visible("fil"), cache = visible("cache"), shaded = visible("eclaire");
    // About half of every turn runs behind the tube.
    EXPECT_GT(wireframe, 0.5);
    EXPECT_LT(cache, wireframe * 0.8);
    EXPECT_GT(cache, wireframe * 0.25);
    EXPECT_LT(shaded, 0.85);
    EXPECT_GT(shaded, 0.2);
}

TEST(DepthPictures, VectorPicturesOfTheDepthModesHoldNoImage)
{
    for (const char* mode : {"cache", "eclaire"}) {
        SCOPED_TRACE(mode);
        QTemporaryDir dir;
        ASSERT_TRUE(renderFile(dir, QStringLiteral("image.svg"), {Torus}, false, {}, {1}, rendering(mode)));
        QFile f(dir.filePath(QStringLiteral("image.svg")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray svg = f.readAll();
        EXPECT_FALSE(svg.contains("<image"));
        EXPECT_GT(svg.count("<polygon"), 1000);
        EXPECT_TRUE(svg.contains("<polyline"));
        ASSERT_TRUE(renderFile(dir, QStringLiteral("image.pdf"), {Torus}, false, {}, {1}, rendering(mode)));
        QFile g(dir.filePath(QStringLiteral("image.pdf")));
        ASSERT_TRUE(g.open(QIODevice::ReadOnly));
        EXPECT_FALSE(g.readAll().contains("/Image"));
    }
}

TEST(DepthPictures, TheNamesOfPointsBehindTheSurfaceAreHidden)
{
    // O, I, J, K inside the sphere; B inside the tube of the torus (the
    // names in the colour of the tangents, magenta).
    const auto caseName = [](QRgb p) { return qRed(p) > 150 && qBlue(p) > 150 && qGreen(p) < 100; };
    struct PictureCase {
        std::vector<Record> recordNumbers;
        const char* mode;
        bool noticed;
    };
    const Record point{9, "Point:[B(6,0,0)]"};
    const std::vector<PictureCase> caseList = {
        {{Sphere}, "fil", true},       {{Sphere}, "cache", false},
        {{Sphere}, "eclaire", false},
    };
    for (const PictureCase& c : caseList) {
        SCOPED_TRACE(c.mode);
        const QImage img = render(c.recordNumbers, false, {}, {1}, rendering(c.mode));
        ASSERT_FALSE(img.isNull());
        EXPECT_EQ(pixelsWhere(img, caseName) > 20, c.noticed);
    }
    // The torus alone leaves O, I, J, K in its hole; its point adds B, seen
    // in the wire frame only.
    for (const char* mode : {"fil", "cache", "eclaire"}) {
        SCOPED_TRACE(mode);
        const QImage torusPicture = render({Torus, point}, false, {}, {1}, rendering(mode));
        const QImage withOnes = render({Torus, point}, false, {}, {1, 2}, rendering(mode));
        ASSERT_FALSE(torusPicture.isNull());
        ASSERT_FALSE(withOnes.isNull());
        const int appended = pixelsWhere(withOnes, caseName) - pixelsWhere(torusPicture, caseName);
        EXPECT_EQ(appended > 20, std::string(mode) == "fil") << appended;
    }
}

TEST(DepthPictures, ASurfaceOverMoreThanATurnKeepsTheCurvesOfItsDoubledStrip)
{
    // The parameter past a turn lays a strip of faces over the first one:
    // the curves of both strips lie on the faces of the other and stay,
    // every curve of the surface over one turn is still drawn.
    struct PictureCase {
        const char* tour;
        const char* plus;
    };
    for (const PictureCase& c : {PictureCase{"0,6.283184,0.0628318,0,6.283184,0.1", "0,6.283184,0.0628318,0,6.5,0.1"},
                         PictureCase{"0,6.283184,0.1,0,6.283184,0.0628318", "0,6.5,0.1,0,6.283184,0.0628318"}}) {
        SCOPED_TRACE(c.plus);
        for (const char* mode : {"cache", "eclaire"}) {
            SCOPED_TRACE(mode);
            Params p = withoutAxes();
            p.loops = c.tour;
            const QImage single = render({Torus}, false, p, {1}, rendering(mode));
            p.loops = c.plus;
            const QImage plus = render({Torus}, false, p, {1}, rendering(mode));
            ASSERT_FALSE(single.isNull());
            ASSERT_FALSE(plus.isNull());
            const bool cache = std::string(mode) == "cache";
            const auto stroke = [&](QRgb q) { return cache && isCurve(q) && qRed(q) > 200; };
            int noticed = 0, missingOnes = 0;
            for (int y = 1; y + 1 < 960; ++y)
                for (int x = 1; x + 1 < 1280; ++x)
                    if (stroke(single.pixel(x, y))) {
                        ++noticed;
                        missingOnes += curvePixels(plus, x - 1, y - 1, x + 1, y + 1) == 0;
                    }
            if (cache) {
                EXPECT_GT(noticed, 1000);
                EXPECT_LE(missingOnes, noticed / 500) << noticed;
            } else {
                // Shaded, the same surface: the same picture but for a few
                // pixels of the doubled curves.
                int others = 0;
                for (int y = 0; y < 960; ++y)
                    for (int x = 0; x < 1280; ++x)
                        others += single.pixel(x, y) != plus.pixel(x, y);
                EXPECT_LT(others, 1280 * 960 / 50);
            }
        }
    }
}
