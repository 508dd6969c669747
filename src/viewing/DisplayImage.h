#pragma once

#include <QImage>
#include <QRect>

#include "imaging/Picture.h"

// The picture as a view draws it: Format_RGB32 for an opaque picture, and for one with an
// alpha plane Format_ARGB32_Premultiplied carrying it, so that the view shows the transparency
// over its own background. Reduced pictures (palette, 1 bit) come out in the same two forms.
// A null picture gives a null image.
QImage DisplayImage(const Picture& picture);

// The part area of the picture (clipped to it) as DisplayImage makes it.
QImage DisplayPiece(const Picture& picture, const QRect& area);

// A picture this large (in pixels) or larger is not made into one DisplayImage, which would
// hold 4 bytes a pixel beside the picture's own 3 or 4: a view draws it piece by piece.
inline constexpr qint64 kPiecewisePixels = qint64(16) << 20;

// Whether a view draws the picture piece by piece (kPiecewisePixels).
bool DrawnInPieces(const Picture& picture);
