/*
 * Turns a Picture into the QImage a view draws, merging an alpha plane of the same size as
 * premultiplied ARGB32, and decides by pixel count whether a view draws it in pieces.
 */
#include "viewing/DisplayImage.h"

QImage DisplayImage(const Picture& picture) {
  if (picture.IsNull()) return {};
  if (!picture.HasAlpha() || picture.Alpha.size() != picture.Image.size())
    return picture.Image.convertToFormat(QImage::Format_RGB32);
  QImage shown = picture.Image.convertToFormat(QImage::Format_ARGB32);
  shown.setAlphaChannel(picture.Alpha);
  return shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage DisplayPiece(const Picture& picture, const QRect& area) {
  const QRect clipped = area & picture.Image.rect();
  if (picture.IsNull() || clipped.isEmpty()) return {};
  Picture piece;
  piece.Image = picture.Image.copy(clipped);
  if (picture.HasAlpha() && picture.Alpha.size() == picture.Image.size())
    piece.Alpha = picture.Alpha.copy(clipped);
  return DisplayImage(piece);
}

bool DrawnInPieces(const Picture& picture) {
  // The qint64 product avoids int overflow; 4096 × 4096 = 16,777,216 equals kPiecewisePixels, so
  // such a picture is drawn in pieces.
  return qint64(picture.Width()) * picture.Height() >= kPiecewisePixels;
}
