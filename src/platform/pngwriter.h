#pragma once
// A fast PNG encoder for the pictures the program draws: 8-bit RGB, the
// "Sub" filter on every row, run-length deflate. Qt's own encoder searches the
// best filter of every row, which costs several times as long as drawing
// a dense picture; line drawings on a plain background need no such search.

#include <QByteArray>
#include <QImage>

namespace kal {

// The PNG file of image (alpha ignored); empty when it cannot be made.
// level: deflate level 1..9.
QByteArray encodePng(const QImage& image, int level = 1);

} // namespace kal
