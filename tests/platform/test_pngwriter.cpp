/*
 * Encodes generated pictures to PNG, has Qt's own reader decode them, and compares the result with
 * the source pixel by pixel. One generator paints smooth shapes, the other fills the picture with
 * noise, and both feed the same round trip across sizes, levels and limits. A null image must
 * yield no bytes.
 */
#include "platform/pngwriter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cstdint>

namespace {

QImage sample(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 0, 0), 1.3));
    p.drawLine(QPointF(0, 0), QPointF(w - 1, h - 1));
    p.setPen(QColor(12, 200, 77));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), w / 3.0, h / 4.0);
    p.end();
    // Three unequal channel values make a swapped channel order show; at 1x1 this is the only
    // pixel.
    img.setPixel(w - 1, 0, qRgb(1, 2, 3));
    return img;
}

// Every byte of every pixel random: each difference from the left
// neighbour, borrows across bytes included, shows in the decoded pixels.
QImage noisy(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Seeded from the size alone, so a failing case repeats exactly: 1x1 starts from 20265.
    std::uint32_t state = 12345u + std::uint32_t(w) * 7919u + std::uint32_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the generator's low bits, which repeat with short periods.
            img.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return img;
}

} // namespace

TEST(PngWriter, DecodesToTheSamePixels)
{
    // Whole-picture and row-by-row compression alike, at the fast and the best levels.
    for (const qsizetype wholeLimit : {qsizetype(64) << 20, qsizetype(0)})
    for (const int level : {1, 9})
    for (const bool random : {false, true})
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 7), QSize(5, 2), QSize(6, 3),
                             QSize(9, 4), QSize(257, 64), QSize(1280, 960)}) {
        const QImage img = random ? noisy(size.width(), size.height())
                                  : sample(size.width(), size.height());
        // At four bytes a pixel, 1280x960 takes 4,915,200 bytes, under the larger limit of
        // 67,108,864.
        const QByteArray png = kal::encodePng(img, level, wholeLimit);
        ASSERT_FALSE(png.isEmpty());
        QImage back;
        ASSERT_TRUE(back.loadFromData(png, "PNG"))
            << size.width() << "x" << size.height() << (random ? " random" : "")
            << " level " << level << " limit " << wholeLimit;
        ASSERT_EQ(back.size(), img.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(back.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF)
                    << "pixel " << x << "," << y;
    }
}

TEST(PngWriter, EmptyImageGivesNothing)
{
    EXPECT_TRUE(kal::encodePng(QImage()).isEmpty());
}
