/*
 * Places a picture on a canvas of another size without scaling. CanvasOffset gives where the first
 * column and row land for each alignment. ResizeCanvas fills a new image with the fill colour and
 * copies the overlapping part of each source row. ResizePictureCanvas does this for the pixels
 * and, where needed, for an alpha plane that is converted to grey or built fully opaque.
 */
#include "imaging/Canvas.h"

#include <algorithm>
#include <cstring>

#include "imaging/PictureError.h"
#include "imaging/PictureLimits.h"

int CanvasOffset(int oldSize, int newSize, int align) {
  switch (align) {
    // Growing 5 into 8 gives 1, leaving 1 pixel before the picture and 2 after; shrinking 8 into 5
    // gives -1.
    case CanvasAlign::Centre:
      // Integer division truncates toward zero: growing by an odd amount leaves the extra
      // pixel after the picture, shrinking by an odd amount cuts it from the end.
      return (newSize - oldSize) / 2;
    case CanvasAlign::End:
      return newSize - oldSize;
    default:
      return 0;
  }
}

QImage ResizeCanvas(const QImage& sourceIn, int width, int height, int align, int valign,
                    const QColor& fill) {
  if (sourceIn.isNull()) throw PictureError(QStringLiteral("There is no picture to resize."));
  QImage source = sourceIn;
  if (source.format() != QImage::Format_BGR888 && source.format() != QImage::Format_Grayscale8) {
    source = source.convertToFormat(QImage::Format_BGR888);
    if (source.isNull())
      throw PictureError(QStringLiteral("Not enough memory to resize the picture."));
  }
  const int w0 = source.width();
  const int h0 = source.height();
  // At the same size the source comes back as it stands, after any conversion to BGR888.
  if (width == w0 && height == h0) return source;

  QImage result = NewPictureImage(width, height, source.format());
  const int channels = source.format() == QImage::Format_Grayscale8 ? 1 : 3;
  const QColor rgb = fill.toRgb();
  const uint8_t pixel[3] = {uint8_t(rgb.blue()), uint8_t(rgb.green()), uint8_t(rgb.red())};
  const uint8_t grey = uint8_t(qGray(rgb.rgb()));

  const int dx = CanvasOffset(w0, width, align);
  const int dy = CanvasOffset(h0, height, valign);
  // Columns of the source that land on the canvas, and where they land.
  const int fromX = std::max(0, -dx);
  // With dx -2, w0 5 and width 3, fromX is 2 and toX is 5, so source columns 2..4 land at 0..2.
  // When toX <= fromX nothing overlaps, and each row stays all fill.
  const int toX = std::min(w0, width - dx);
  for (int y = 0; y < height; ++y) {
    uint8_t* out = result.scanLine(y);
    if (channels == 1) {
      // Every row is filled first, then its overlapping part is overwritten from the source.
      std::memset(out, grey, size_t(width));
    } else {
      for (int x = 0; x < width; ++x) std::memcpy(out + 3 * x, pixel, 3);
    }
    const int sy = y - dy;
    if (sy < 0 || sy >= h0 || toX <= fromX) continue;
    const uint8_t* in = source.constScanLine(sy);
    std::memcpy(out + size_t(fromX + dx) * channels, in + size_t(fromX) * channels,
                size_t(toX - fromX) * channels);
  }
  return result;
}

void ResizePictureCanvas(Picture& picture, int width, int height, int align, int valign,
                         const QColor& fill, int newAlpha) {
  // Both planes are built before either is stored, so a throw from either call leaves the picture
  // as it was.
  QImage image = ResizeCanvas(picture.Image, width, height, align, valign, fill);
  QImage alpha;
  newAlpha = std::clamp(newAlpha, 0, 255);
  if (picture.HasAlpha() || newAlpha < 255) {
    QImage plane;
    if (picture.HasAlpha()) {
      plane = picture.Alpha.convertToFormat(QImage::Format_Grayscale8);
    } else {
      // A picture without alpha gets a fully opaque plane, so only the new areas take newAlpha.
      plane = NewPictureImage(picture.Width(), picture.Height(), QImage::Format_Grayscale8);
      plane.fill(255);
    }
    alpha = ResizeCanvas(plane, width, height, align, valign, QColor(newAlpha, newAlpha, newAlpha));
  }
  picture.Image = std::move(image);
  picture.Alpha = std::move(alpha);
}
