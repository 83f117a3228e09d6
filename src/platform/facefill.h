#pragma once
// The faces of a picture in depth filled straight into the pixels of a
// 32-bit image: a shaded surface is tens of thousands of faces of a few
// pixels each, where the painter's set-up alone would cost more than the
// pixels.

#include <QImage>
#include <QPointF>

#include <cstdint>

namespace kal {

// Fills the polygon p[0] .. p[n - 1] (device pixel coordinates) of image in
// colour: the pixels whose centre lies inside. A centre on a side belongs
// to the polygon on its right (below, on a horizontal side), so that two
// faces sharing a side leave no gap between them and set none of its pixels
// twice. A convex polygon is filled in one pass over its rows; any other is
// filled as the triangles of a fan from p[0], each under the same rule.
// The image must be 32 bits a pixel; the coordinates finite and within
// about a million pixels.
void fillFace(QImage& image, const QPointF* p, int n, QRgb colour);

// The same face antialiased at its outline: the pixels its fill leaves out
// that it covers in part take colour by the share it covers, over what they
// show, before the fill. The fill itself is fillFace's: faces drawn one
// after the other leave no seam between them, and only the outline of what
// they cover together is smoothed. Only the sides whose bit is set in
// outline are smoothed (bit i: the side from p[i] to the next corner; sides
// 32 and on always are): those on the outline of the surface, not those
// shared with a neighbour that fills up to them.
void fillFaceSmooth(QImage& image, const QPointF* p, int n, QRgb colour,
                       std::uint32_t outline = ~std::uint32_t(0));

} // namespace kal
