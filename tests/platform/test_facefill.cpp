// Faces filled into the pixels of an image: which pixels a face sets, and
// that the faces of a surface cover it without gaps or overlaps.

#include "platform/facefill.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPointF>

#include <array>
#include <cmath>
#include <vector>

using namespace kal;

namespace {

QImage blankImage(int w = 100, int h = 80)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(0u);
    return img;
}

// The pixels of img that are not black, as 1s, for a readable comparison.
int countNonBlack(const QImage& img)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xffffff) != 0;
    return n;
}

} // namespace

TEST(FaceFill, TheFacesOfAGridCoverEachPixelExactlyOnce)
{
    // An 8 x 6 grid of 10-pixel cells over [10, 90) x [8, 68), its inner
    // corners moved by amounts that put some of them, and many sides, on
    // pixel centres; one inner corner joins the one above it, which makes
    // triangles of the two cells between them.
    constexpr int Nx = 8, Ny = 6;
    const double offsets[] = {0, 0.5, -0.5, 1.5, -2.25, 3.0, 0.75, -1.0, 2.5, -3.0, 0.25};
    std::array<std::array<QPointF, Ny + 1>, Nx + 1> corner;
    int k = 0;
    for (int i = 0; i <= Nx; ++i)
        for (int j = 0; j <= Ny; ++j) {
            double x = 10 + 10 * i, y = 8 + 10 * j;
            if (i > 0 && i < Nx && j > 0 && j < Ny) {
                x += offsets[k++ % std::size(offsets)];
                y += offsets[k++ % std::size(offsets)];
            }
            corner[std::size_t(i)][std::size_t(j)] = {x, y};
        }
    corner[4][3] = corner[4][2];

    std::vector<int> timesSet(100 * 80, 0);
    for (int i = 0; i < Nx; ++i)
        for (int j = 0; j < Ny; ++j) {
            const QPointF face[4] = {corner[std::size_t(i)][std::size_t(j)],
                                     corner[std::size_t(i) + 1][std::size_t(j)],
                                     corner[std::size_t(i) + 1][std::size_t(j) + 1],
                                     corner[std::size_t(i)][std::size_t(j) + 1]};
            QImage img = blankImage();
            fillFace(img, face, 4, 0xffffffff);
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x)
                    timesSet[std::size_t(y * 100 + x)] += (img.pixel(x, y) & 0xffffff) != 0;
        }
    // The outline's pixels are those whose centre lies in [10, 90) x [8, 68).
    int wrong = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const int expected = x >= 10 && x < 90 && y >= 8 && y < 68 ? 1 : 0;
            if (timesSet[std::size_t(y * 100 + x)] != expected) {
                ADD_FAILURE() << "pixel " << x << ", " << y << " set "
                              << timesSet[std::size_t(y * 100 + x)] << " times";
                if (++wrong > 10)
                    return;
            }
        }
}

TEST(FaceFill, AConvexFaceSetsThePixelsOfTheTrianglesOfItsFan)
{
    // Whatever corner it starts from and whichever way round: the pixels of
    // its two triangles (0, 1, 2) and (0, 2, 3), no more and no fewer.
    const std::vector<std::array<QPointF, 4>> faces = {
        {{{20, 10}, {60, 15}, {55, 50}, {15, 40}}},
        {{{20.5, 10.5}, {60.5, 10.5}, {60.5, 50.5}, {20.5, 50.5}}},    // sides on centres
        {{{10, 10}, {90, 12.5}, {89.7, 13.1}, {10.2, 11.4}}},          // a thin sliver
        {{{50, 5}, {70, 40}, {50, 75}, {30, 40}}},                     // a diamond
        {{{12.25, 30}, {40.5, 30}, {70.5, 60.5}, {5.5, 60.5}}},        // flat top and bottom
        {{{30, 20}, {60, 20}, {60, 20}, {45, 60}}},                    // two corners as one
        {{{-20, -15}, {70, 5}, {130, 95}, {10, 60}}},                  // beyond the image
    };
    for (std::size_t f = 0; f < faces.size(); ++f)
        for (int start = 0; start < 4; ++start)
            for (int sens : {1, -1}) {
                SCOPED_TRACE(testing::Message() << "face " << f << ", from " << start << ", way "
                                                << sens);
                QPointF p[4];
                for (int i = 0; i < 4; ++i)
                    p[i] = faces[f][std::size_t((start + sens * i + 8) % 4)];
                QImage asOne = blankImage(), asTwo = blankImage();
                fillFace(asOne, p, 4, 0xffffffff);
                const QPointF t1[3] = {p[0], p[1], p[2]}, t2[3] = {p[0], p[2], p[3]};
                fillFace(asTwo, t1, 3, 0xffffffff);
                fillFace(asTwo, t2, 3, 0xffffffff);
                EXPECT_GT(countNonBlack(asOne), 0);
                EXPECT_EQ(asOne, asTwo);
            }
}

TEST(FaceFill, FacesThatFoldOrLieOutsideTheImage)
{
    // A face folded over itself (its sides cross, or its second triangle
    // lies on its first one): the pixels of the two triangles of its fan, as
    // the surface they make.
    const std::vector<std::array<QPointF, 4>> folded = {
        {{{10, 10}, {80, 60}, {80, 10}, {10, 60}}},
        {{{10, 10}, {90, 40}, {10, 70}, {40, 40}}},
    };
    for (const std::array<QPointF, 4>& p : folded) {
        QImage asOne = blankImage(), asTwo = blankImage();
        fillFace(asOne, p.data(), 4, 0xffffffff);
        const QPointF t1[3] = {p[0], p[1], p[2]}, t2[3] = {p[0], p[2], p[3]};
        fillFace(asTwo, t1, 3, 0xffffffff);
        fillFace(asTwo, t2, 3, 0xffffffff);
        EXPECT_EQ(asOne, asTwo) << p[1].x();
        EXPECT_GT(countNonBlack(asOne), 1000);
    }
    struct Case {
        std::array<QPointF, 4> p;
        int pixels;
    };
    for (const Case& c : {
             Case{{{{-1e5, -1e5}, {1e5, -1e5}, {1e5, 1e5}, {-1e5, 1e5}}}, 100 * 80}, // all of it
             Case{{{{10, -50}, {40, -50}, {40, -0.5}, {10, -0.5}}}, 0},            // above it
             Case{{{{95, 70}, {300, 70}, {300, 300}, {95, 300}}}, 5 * 10},         // its corner
             Case{{{{20, 20}, {50, 40}, {80, 60}, {20, 20}}}, 0},                  // on one line
         }) {
        QImage img = blankImage();
        fillFace(img, c.p.data(), 4, 0xffffffff);
        EXPECT_EQ(countNonBlack(img), c.pixels) << c.p[0].x() << ", " << c.p[0].y();
    }
}

namespace {

// The area of the polygon p[0 .. n - 1].
double aire(const QPointF* p, int n)
{
    double a = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF& u = p[i];
        const QPointF& v = p[(i + 1) % n];
        a += u.x() * v.y() - v.x() * u.y();
    }
    return std::abs(a) / 2;
}

} // namespace

TEST(FaceFill, AnAntialiasedFaceCoversItsOutlinePixelsByTheirShare)
{
    // On black in white: the pixels of the plain fill stay white, those it
    // leaves out along a slanted side take a grey, and the light of the
    // whole picture is the face's area.
    const std::vector<std::array<QPointF, 4>> faces = {
        {{{20, 10}, {60, 15}, {55, 50}, {15, 40}}},
        {{{50, 5}, {70, 40}, {50, 75}, {30, 40}}},
        {{{40.6, 30.6}, {41.3, 30.7}, {41.2, 31.3}, {40.7, 31.4}}}, // over no pixel centre
        {{{10, 10}, {80, 60}, {80, 10}, {10, 60}}},            // folded
        {{{10, 10}, {90, 12.5}, {89.7, 13.1}, {10.2, 11.4}}}, // a thin sliver
    };
    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE(f);
        const QPointF* p = faces[f].data();
        QImage net = blankImage(), smooth = blankImage();
        fillFace(net, p, 4, 0xffffffff);
        fillFaceSmooth(smooth, p, 4, 0xffffffff);
        double lumiere = 0;
        int grey = 0, lost = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb q = smooth.pixel(x, y);
                EXPECT_TRUE(qRed(q) == qGreen(q) && qGreen(q) == qBlue(q));
                lumiere += qRed(q) / 255.0;
                grey += qRed(q) > 0 && qRed(q) < 255;
                lost += (net.pixel(x, y) & 0xffffff) != 0 && (q & 0xffffff) != 0xffffff;
            }
        EXPECT_EQ(lost, 0);
        EXPECT_GT(grey, 0);
        // Each pixel by its share, those of the plain fill whole: within the
        // pixels along the outline (not for the folded face, whose triangles
        // overlap, nor for the sliver, mostly whole pixels of its fill).
        if (f < 3)
            EXPECT_NEAR(lumiere, aire(p, 4), 0.02 * aire(p, 4) + 0.5);
    }
}

TEST(FaceFill, AntialiasedNeighboursLeaveNoSeam)
{
    // A grid of skewed cells, red and green in turn, drawn in either order:
    // every pixel inside the grid is a face's colour or a mix of the two,
    // none lets the black behind through; its outline has mixed pixels.
    constexpr int Nx = 9, Ny = 7;
    const auto corner = [](int i, int j) {
        return QPointF(8 + 9.1 * i + 1.7 * std::sin(i * 1.3 + j * 0.7),
                       6 + 9.7 * j + 1.3 * std::cos(i * 0.9 - j * 1.1) + 0.8 * i);
    };
    for (const bool inverse : {false, true}) {
        SCOPED_TRACE(inverse);
        QImage img = blankImage();
        for (int k = 0; k < Nx * Ny; ++k) {
            const int c = inverse ? Nx * Ny - 1 - k : k, i = c % Nx, j = c / Nx;
            const QPointF face[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            fillFaceSmooth(img, face, 4, (i + j) % 2 ? 0xffff0000 : 0xff00ff00);
        }
        QImage net = blankImage();
        for (int i = 0; i < Nx; ++i)
            for (int j = 0; j < Ny; ++j) {
                const QPointF face[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1),
                                         corner(i, j + 1)};
                fillFace(net, face, 4, 0xffffffff);
            }
        int coveredCount = 0, holed = 0, edge = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                const QRgb q = img.pixel(x, y);
                const int somme = qRed(q) + qGreen(q);
                if ((net.pixel(x, y) & 0xffffff) != 0) {
                    ++coveredCount;
                    holed += somme < 254 || qBlue(q) != 0;
                } else {
                    edge += somme > 0 && somme < 255;
                }
            }
        EXPECT_GT(coveredCount, 3000);
        EXPECT_EQ(holed, 0);
        EXPECT_GT(edge, 40);
    }
}

TEST(FaceFill, OnlyTheSidesOfTheOutlineAreSmoothed)
{
    // The skewed grid again, each face smoothed only along the sides on the
    // grid's border: inside, away from the outline, every pixel is the plain
    // fill's, unmixed, and no pixel lets the black through; the outline is
    // smoothed much as when every side is.
    constexpr int Nx = 9, Ny = 7;
    const auto corner = [](int i, int j) {
        return QPointF(8 + 9.1 * i + 1.7 * std::sin(i * 1.3 + j * 0.7),
                       6 + 9.7 * j + 1.3 * std::cos(i * 0.9 - j * 1.1) + 0.8 * i);
    };
    const auto colour = [](int i, int j) { return (i + j) % 2 ? 0xffff0000u : 0xff00ff00u; };
    QImage edges = blankImage(), all = blankImage(), net = blankImage();
    for (int j = 0; j < Ny; ++j)
        for (int i = 0; i < Nx; ++i) {
            const QPointF face[4] = {corner(i, j), corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
            // Sides: top, right, bottom, left.
            const std::uint32_t outline = (j == 0 ? 1u : 0u) | (i == Nx - 1 ? 2u : 0u)
                | (j == Ny - 1 ? 4u : 0u) | (i == 0 ? 8u : 0u);
            fillFaceSmooth(edges, face, 4, colour(i, j), outline);
            fillFaceSmooth(all, face, 4, colour(i, j));
            fillFace(net, face, 4, colour(i, j));
        }
    int mixed = 0, others = 0, holed = 0;
    double lumiere = 0, lightAll = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            const QRgb q = edges.pixel(x, y);
            const auto full = [&](int u, int v) { return (net.pixel(u, v) & 0xffffff) != 0; };
            if (full(x, y)) {
                // No seam anywhere; away from the outline, the fill alone.
                holed += qRed(q) + qGreen(q) < 254 || qBlue(q) != 0;
                const bool far = full(x - 1, y) && full(x + 1, y) && full(x, y - 1) && full(x, y + 1);
                others += far && q != net.pixel(x, y);
                continue;
            }
            const QRgb t = all.pixel(x, y);
            mixed += (q & 0xffffff) != 0;
            lumiere += qRed(q) + qGreen(q);
            lightAll += qRed(t) + qGreen(t);
        }
    EXPECT_EQ(others, 0);
    EXPECT_EQ(holed, 0);
    EXPECT_GT(mixed, 40);
    EXPECT_NEAR(lumiere, lightAll, 0.1 * lightAll);

    // No side of the outline: the plain fill, whatever the face.
    const std::vector<std::array<QPointF, 5>> faces = {
        {{{20, 10}, {60, 15}, {55, 50}, {15, 40}, {15, 40}}},
        {{{10, 10}, {80, 60}, {80, 10}, {10, 60}, {10, 60}}},      // folded
        {{{10, 10}, {50, 30}, {90, 10}, {70, 70}, {20, 60}}}, // not convex
    };
    for (std::size_t f = 0; f < faces.size(); ++f) {
        SCOPED_TRACE(f);
        const int n = f < 2 ? 4 : 5;
        QImage a = blankImage(), b = blankImage();
        fillFace(a, faces[f].data(), n, 0xffffffff);
        fillFaceSmooth(b, faces[f].data(), n, 0xffffffff, 0);
        EXPECT_EQ(a, b);
    }
}
