#pragma once
// A fast PNG encoder for the pictures the program draws: 8-bit RGB, the
// "Sub" filter on every row, fast deflate. Qt's own encoder searches the
// best filter of every row, which costs several times as long as drawing
// a dense picture; line drawings on a plain background need no such search.
// The rows are cut into bands compressed at the same time on several threads
// and joined into one stream. At the fast level a band is packed by the run
// coder (runs, the row above, repeats) or by libdeflate's fastest level,
// whichever a sample of its rows says packs it smaller, so that a file in one
// band comes out no larger than libdeflate's level 1 makes of the same
// filtered rows (a band of many, than it makes of that band's rows).

#include <QByteArray>
#include <QImage>

namespace kal {

// The PNG file of image (alpha ignored); empty when it cannot be made.
// level: deflate level 1..9. bands: how many bands of rows are compressed
// apart (at most one a row), or 0 for as many as the picture's size makes
// worth it on this machine's cores. The rows are filtered a few at a time as
// they are compressed: the filtered picture is never held whole.
QByteArray encodePng(const QImage& image, int level = 1, int bands = 0);

} // namespace kal
