#pragma once
// A fast PNG encoder for the pictures the program draws: 8-bit RGB, the
// "Sub" filter on every row, fast deflate. Qt's own encoder searches the
// best filter of every row, which costs several times as long as drawing
// a dense picture; line drawings on a plain background need no such search.

#include <QByteArray>
#include <QImage>

namespace kal {

// The PNG file of image (alpha ignored); empty when it cannot be made.
// level: deflate level 1..9. The filtered picture is compressed in one piece
// up to wholeImageLimit bytes (the fastest way); past it, row by row as the
// rows are made, so that a huge picture is not held twice more in memory.
QByteArray encodePng(const QImage& image, int level = 1,
                     qsizetype wholeImageLimit = qsizetype(64) << 20);

} // namespace kal
