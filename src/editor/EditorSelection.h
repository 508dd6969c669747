#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

// The editor's selection rectangle in picture pixels: origin at the picture's top-left corner,
// x() and y() the left and top edges, x() + width() and y() + height() the right and bottom
// edges (exclusive). The band the user sees may hold fractions; commands work on whole pixels.

// The rectangle spanned by the pointer's anchor and end points, normalised (left <= right,
// top <= bottom) and with every edge held inside the picture (0..width, 0..height).
QRect SpannedSelection(QPoint anchor, QPoint end, QSize picture);

// The band's rectangle in whole pixels: each edge rounded up, then right raised to left and
// bottom to top where they lie below them.
QRect SelectionInWholePixels(const QRectF& band);

// A band moved or resized with the mouse, kept inside the picture: rounded to the nearest whole
// pixels, then each edge that would leave the picture set to the picture's edge.
QRectF BandInsidePicture(const QRectF& band, QSize picture);

// A band moved with the mouse by offset: its size is kept and it is shifted back inside the
// picture where it would leave it (a band larger than the picture is held at the top-left).
// The result is in whole pixels.
QRectF MovedBand(const QRectF& band, QPointF offset, QSize picture);
